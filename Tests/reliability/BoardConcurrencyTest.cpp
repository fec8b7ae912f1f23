// Change boards under writers on several threads, a reader taking codes, and
// boards coming and going, all served by the one delivery thread. Built with
// ThreadSanitizer in CI.

#include "core/ChangeBoard.h"
#include "core/ChangeDeliveryThread.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <atomic>
#include <random>
#include <thread>
#include <vector>

using namespace cmachine;

namespace
{
using Clock = std::chrono::steady_clock;

constexpr int boardCount = 4;
constexpr int writerCount = 3;

/** Codes posted to one board, by source. Each writer keeps its own. */
using PostedCodes = std::array<std::array<ChangeCodeSet, ChangeSource::link + 1>, boardCount>;

bool waitFor (const std::function<bool()>& condition, std::chrono::milliseconds limit)
{
    const auto deadline = Clock::now() + limit;

    while (! condition())
    {
        if (Clock::now() >= deadline)
            return condition();

        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }

    return true;
}

/** Every code the writers posted, and which slots it must have reached. */
ChangeCodeSet expectedInSlot (const std::vector<PostedCodes>& posted, int board, int slot)
{
    ChangeCodeSet expected;

    for (const auto& writer : posted)
        for (int source = 0; source <= ChangeSource::link; ++source)
            if (source == ChangeSource::editor || source != slot)
                writer[static_cast<std::size_t> (board)][static_cast<std::size_t> (source)].forEach ([&] (int code) { expected.insert (code); });

    return expected;
}
} // namespace

// Writers post from three threads while a reader keeps emptying one slot: in
// the end every post has reached every slot its source may reach, in one of
// the codes the reader took or in what waits.
TEST (BoardConcurrency, PostsFromManyThreadsAllArriveWhileAReaderTakes)
{
    std::array<ChangeBoard, boardCount> boards;
    std::vector<PostedCodes> posted (writerCount);
    std::array<ChangeCodeSet, boardCount> taken;
    std::atomic<bool> writing { true };

    std::vector<std::thread> writers;

    for (int writer = 0; writer < writerCount; ++writer)
        writers.emplace_back ([&, writer] {
            std::mt19937 random (static_cast<std::uint32_t> (writer + 1));
            auto& mine = posted[static_cast<std::size_t> (writer)];

            for (int post = 0; post < 20000; ++post)
            {
                const auto board = static_cast<std::size_t> (random() % boardCount);
                const auto source = static_cast<int> (random() % 3);
                const auto code = ChangeCode::oscSwitch + static_cast<int> (random() % 19);
                boards[board].post (source, code);
                mine[board][static_cast<std::size_t> (source)].insert (code);

                if (post % 64 == 0)
                    std::this_thread::yield();
            }
        });

    std::thread reader ([&] {
        while (writing.load())
            for (std::size_t board = 0; board < boardCount; ++board)
            {
                const auto codes = boards[board].takeAll (ConsumerSlot::editor, ValueCodes);
                codes.forEach ([&] (int code) { taken[board].insert (code); });
                boards[board].peekAny (ConsumerSlot::editorSecondary, ValueCodes);
            }
    });

    for (auto& writer : writers)
        writer.join();

    // Posts are delivered in the order of their stamps: once a marker posted
    // now has arrived, everything the writers posted has too.
    for (auto& board : boards)
    {
        board.post (ChangeSource::editor, ChangeCode::identityReserved);
        ASSERT_TRUE (waitFor ([&] { return board.peek (ConsumerSlot::controller, ChangeCode::identityReserved)
                                        && board.peek (ConsumerSlot::editorSecondary, ChangeCode::identityReserved); },
                              std::chrono::seconds (2)));
    }

    writing = false;
    reader.join();

    for (int board = 0; board < boardCount; ++board)
    {
        auto& which = boards[static_cast<std::size_t> (board)];
        auto editorSlot = taken[static_cast<std::size_t> (board)];
        which.takeAll (ConsumerSlot::editor, ValueCodes).forEach ([&] (int code) { editorSlot.insert (code); });

        EXPECT_EQ (editorSlot, expectedInSlot (posted, board, ConsumerSlot::editor)) << "board " << board;

        for (const auto slot : { int { ConsumerSlot::editorSecondary }, int { ConsumerSlot::controller } })
            EXPECT_EQ (which.takeAll (slot, ValueCodes), expectedInSlot (posted, board, slot))
                << "board " << board << ", slot " << slot;
    }
}

// Boards are made and destroyed on two threads, starting and stopping the
// delivery thread again and again, while a board that stays keeps receiving:
// each of its posts must still arrive within a second.
TEST (BoardConcurrency, BoardsComingAndGoingLeaveTheOthersServed)
{
    std::atomic<bool> churning { true };
    std::vector<std::thread> churners;

    for (int churner = 0; churner < 2; ++churner)
        churners.emplace_back ([&] {
            while (churning.load())
            {
                auto board = std::make_unique<ChangeBoard>();
                board->post (ChangeSource::editor, ChangeCode::width);
                std::this_thread::sleep_for (std::chrono::microseconds (300));
            }
        });

    int late = 0;

    for (int round = 0; round < 100; ++round)
    {
        ChangeBoard stays;
        const auto code = ChangeCode::oscSwitch + round % 19;
        stays.post (ChangeSource::host, code);
        late += waitFor ([&] { return stays.take (ConsumerSlot::controller, code); }, std::chrono::seconds (1)) ? 0 : 1;
    }

    churning = false;

    for (auto& churner : churners)
        churner.join();

    EXPECT_EQ (late, 0) << "posts that did not arrive within a second";
    EXPECT_FALSE (ChangeDeliveryThread::isRunning()) << "the last board stops the thread";
}
