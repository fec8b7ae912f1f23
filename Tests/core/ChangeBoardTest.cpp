/*
 * Checks how posted change codes travel from a source to the consumer slots, first with a
 * hand-moved clock and then with the real delivery thread. In the ManualBoard tests a post is
 * stamped with the fake time, advance() moves that time on, and deliver() hands over what was
 * posted before the current millisecond. From then on each slot holds its own copy of the code
 * until it is taken. The later tests use boards without a fake clock, which share one background
 * thread that runs while such boards exist, so they poll with waitForCode() and allow generous
 * time limits.
 */
#include "core/ChangeBoard.h"
#include "core/ChangeDeliveryThread.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <stdexcept>
#include <thread>

using namespace cmachine;

namespace
{
// Kept outside the fixture because the board takes its clock as a plain function pointer, which
// cannot carry an object with it.
std::int64_t fakeNow = 1000;
std::int64_t fakeClock() { return fakeNow; }

class ManualBoard : public ::testing::Test
{
protected:
    // The time is shared by all tests of this file and would otherwise go on from where the last
    // one left it.
    void SetUp() override { fakeNow = 1000; }

    void advance (std::int64_t ms) { fakeNow += ms; }
    // Delivers as of the fake time, so a post made without a following advance() is not yet due.
    bool deliver() { return board.deliverDue (fakeNow); }

    ChangeBoard board { &fakeClock };
};

// One source and, for each of the three slots, whether a post from that source should arrive
// there.
struct RoutingCase
{
    int source;
    bool slot0, slot1, slot2;
};

class SourceRouting : public ManualBoard,
                      public ::testing::WithParamInterface<RoutingCase>
{};
} // namespace

TEST_P (SourceRouting, DeliversToEverySlotButTheSourcesOwn)
{
    const auto routing = GetParam();
    board.post (routing.source, ChangeCode::width);
    // A post becomes due only in a later millisecond than its own; without this step the delivery
    // would leave it waiting.
    advance (1);
    ASSERT_TRUE (deliver());

    EXPECT_EQ (board.peek (0, ChangeCode::width), routing.slot0);
    EXPECT_EQ (board.peek (1, ChangeCode::width), routing.slot1);
    EXPECT_EQ (board.peek (2, ChangeCode::width), routing.slot2);
}

TEST_P (SourceRouting, APostIsPendingForTheSlotsItWillReachFromTheMomentItIsMade)
{
    const auto routing = GetParam();
    board.post (routing.source, ChangeCode::width);

    // Before delivery, after it, and gone once each slot has taken it.
    for (const auto delivered : { false, true })
    {
        EXPECT_EQ (board.isPendingFor (0, ChangeCode::width), routing.slot0) << "delivered: " << delivered;
        EXPECT_EQ (board.isPendingFor (1, ChangeCode::width), routing.slot1) << "delivered: " << delivered;
        EXPECT_EQ (board.isPendingFor (2, ChangeCode::width), routing.slot2) << "delivered: " << delivered;
        // A host post skips slot 1, where false would prove nothing about the code, so source 1 is
        // asked about at slot 0 and the others at slot 1.
        EXPECT_FALSE (board.isPendingFor (routing.source == 1 ? 0 : 1, ChangeCode::space)) << "another code";
        advance (1);
        // The second pass finds the only post already delivered and still expects true, so the
        // result does not say that this call handed something over.
        ASSERT_TRUE (deliver());
    }

    // Also takes from the slot that the post never reached, which must simply stay empty.
    for (int slot = 0; slot < ConsumerSlot::count; ++slot)
    {
        board.take (slot, ChangeCode::width);
        EXPECT_FALSE (board.isPendingFor (slot, ChangeCode::width));
    }

    // Slots are 0 to 2, so 3 is the first invalid one. It throws and does not answer false, which
    // could be mistaken for "nothing pending".
    EXPECT_THROW (board.isPendingFor (3, ChangeCode::width), std::out_of_range);
}

INSTANTIATE_TEST_SUITE_P (ChangeBoard, SourceRouting, ::testing::Values (
                                                          // clang-format off
    RoutingCase { ChangeSource::editor, true, true,  true },
    RoutingCase { ChangeSource::host,   true, false, true },
    RoutingCase { ChangeSource::link,   true, true,  false }));
// clang-format on

TEST_F (ManualBoard, NothingIsDeliveredInTheMillisecondOfThePost)
{
    board.post (ChangeSource::editor, ChangeCode::position1);
    // Time still stands at the moment of the post, so this delivery must pass it over and keep it
    // for the next one.
    deliver();
    EXPECT_FALSE (board.take (0, ChangeCode::position1));

    advance (1);
    deliver();
    EXPECT_TRUE (board.take (0, ChangeCode::position1));
    EXPECT_FALSE (board.take (0, ChangeCode::position1));
}

TEST_F (ManualBoard, PeekLeavesTheCodeAndTakeRemovesIt)
{
    board.post (ChangeSource::editor, ChangeCode::space);
    advance (1);
    deliver();

    EXPECT_TRUE (board.peek (2, ChangeCode::space));
    EXPECT_TRUE (board.peek (2, ChangeCode::space));
    EXPECT_TRUE (board.take (2, ChangeCode::space));
    EXPECT_FALSE (board.peek (2, ChangeCode::space));
    EXPECT_TRUE (board.peek (0, ChangeCode::space)) << "taking from one slot leaves the others";
}

TEST_F (ManualBoard, TakeAllRemovesExactlyTheCodesOfTheSetThatWait)
{
    for (const auto code : { ChangeCode::width, ChangeCode::space, ChangeCode::objectIdentity })
        board.post (ChangeSource::host, code);

    advance (1);
    deliver();

    // Three codes wait in slot 2 but only two belong to ValueCodes. The result names the codes
    // actually removed, not the whole set that was asked for.
    const auto taken = board.takeAll (2, ValueCodes);
    EXPECT_EQ (taken, (ChangeCodeSet { ChangeCode::width, ChangeCode::space }));
    EXPECT_TRUE (board.peek (2, ChangeCode::objectIdentity)) << "outside the set: left alone";
    EXPECT_TRUE (board.peek (0, ChangeCode::width)) << "other slots keep theirs";
    EXPECT_TRUE (board.takeAll (2, ValueCodes).isEmpty());

    board.post (ChangeSource::host, ChangeCode::width);
    advance (1);
    deliver();
    EXPECT_EQ (board.takeAll (2, ValueCodes), (ChangeCodeSet { ChangeCode::width })) << "a later post waits for the next take";
}

TEST_F (ManualBoard, RepeatedPostsAreSeenOnce)
{
    // The posts fall into ten different milliseconds, 1000 to 1009, with no delivery in between.
    // Neither repeats within one millisecond nor those spread over several may show up more than
    // once per slot.
    for (int i = 0; i < 100; ++i)
    {
        board.post (ChangeSource::host, ChangeCode::spread);
        if (i % 10 == 9)
            advance (1);
    }

    advance (1);
    deliver();
    EXPECT_TRUE (board.take (0, ChangeCode::spread));
    EXPECT_FALSE (board.take (0, ChangeCode::spread));
    EXPECT_TRUE (board.take (2, ChangeCode::spread));
    EXPECT_FALSE (board.take (2, ChangeCode::spread));
}

TEST_F (ManualBoard, APostInTheMillisecondOfAStepArrivesAtTheNextStep)
{
    // Earlier posts of the same kind wait beside it; the one made in the same
    // millisecond as the step must still be announced again afterwards.
    board.post (ChangeSource::editor, ChangeCode::width);
    // The three posts carry the times 1000, 1002 and 1005, and the first delivery runs at 1005. It
    // hands over the first two as one code and must hold back the third, which comes out only at
    // 1006.
    advance (2);
    board.post (ChangeSource::editor, ChangeCode::width);
    advance (3);
    board.post (ChangeSource::editor, ChangeCode::width);
    deliver();
    EXPECT_TRUE (board.take (2, ChangeCode::width));

    deliver();
    EXPECT_FALSE (board.take (2, ChangeCode::width)) << "the post of this millisecond must wait";

    advance (1);
    deliver();
    EXPECT_TRUE (board.take (2, ChangeCode::width));
}

TEST_F (ManualBoard, UnknownCodesAndSourcesAreIgnored)
{
    // Code and source are checked separately: two posts have a bad code with a valid source, the
    // third a valid code with a bad source. None of them may leave an entry behind.
    board.post (ChangeSource::editor, 27);
    board.post (ChangeSource::editor, -1);
    board.post (3, ChangeCode::width);
    EXPECT_EQ (board.getPendingEntryCount(), 0u);
}

TEST_F (ManualBoard, SlotsOutsideZeroToTwoThrow)
{
    for (const auto slot : { -1, 3, 100 })
    {
        EXPECT_THROW (board.take (slot, ChangeCode::width), std::out_of_range) << slot;
        EXPECT_THROW (board.peek (slot, ChangeCode::width), std::out_of_range) << slot;
    }
}

TEST_F (ManualBoard, DeliveredEntriesAreCompactedPastTheReservedSize)
{
    // Every code from every source, delivered step by step: the list must never
    // outgrow the room reserved for it, so that a post never allocates.
    for (int round = 0; round < 40; ++round)
    {
        for (int code = ChangeCode::first; code <= ChangeCode::last; ++code)
            for (int source = 0; source < 3; ++source)
                board.post (source, code);

        // Measured after posting and before delivery, when the list is at its longest. Entries
        // delivered in earlier rounds have to be gone by now, or 40 rounds would pile up past the
        // reserve.
        ASSERT_LE (board.getPendingEntryCount(), ChangeBoard::reservedEntries) << round;
        advance (1);
        deliver();
    }

    EXPECT_TRUE (board.take (2, ChangeCode::snapshotRewrite));
}

//==============================================================================
namespace
{
// Polls once a millisecond against real time and only peeks, so a caller that waits for the same
// code again must take it first. Returns false once the limit has passed.
bool waitForCode (ChangeBoard& board, int slot, int code, std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;

    while (std::chrono::steady_clock::now() < deadline)
    {
        if (board.peek (slot, code))
            return true;

        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }

    return false;
}
} // namespace

TEST (ChangeDeliveryThread, StartsWithTheFirstBoardAndStopsWithTheLast)
{
    // The thread is shared by the whole process, so this test needs every earlier board to be gone
    // before it can watch the first one start it.
    ASSERT_FALSE (ChangeDeliveryThread::isRunning());

    {
        ChangeBoard first;
        EXPECT_TRUE (ChangeDeliveryThread::isRunning());

        {
            ChangeBoard second;
        }

        EXPECT_TRUE (ChangeDeliveryThread::isRunning()) << "a remaining board keeps the thread";
    }

    EXPECT_FALSE (ChangeDeliveryThread::isRunning());
}

TEST (ChangeDeliveryThread, DeliversEveryBoardWithinAboutTwentyMilliseconds)
{
    std::vector<std::unique_ptr<ChangeBoard>> boards;

    for (int i = 0; i < 16; ++i)
        boards.push_back (std::make_unique<ChangeBoard>());

    // The clock starts before the first post and is read after the last board has its code, so the
    // limit covers all 16 boards together.
    const auto start = std::chrono::steady_clock::now();

    for (auto& board : boards)
        board->post (ChangeSource::editor, ChangeCode::masterOn);

    for (auto& board : boards)
        ASSERT_TRUE (waitForCode (*board, 2, ChangeCode::masterOn, std::chrono::seconds (2)));

    // Loose on purpose: the exact bound belongs to the benchmarks, not to a unit test.
    EXPECT_LT (std::chrono::steady_clock::now() - start, std::chrono::seconds (1));
}

TEST (ChangeDeliveryThread, DestroyingBoardsWhileTheThreadDeliversIsSafe)
{
    // Boards come and go while posts keep the delivery step busy; the sanitizer
    // builds turn a delivery into a destroyed board into a failure.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (300);

    while (std::chrono::steady_clock::now() < deadline)
    {
        auto board = std::make_unique<ChangeBoard>();
        // Outlives the reset of the other board below, so that board is removed while the thread
        // is still running and not as part of stopping it. Both are gone at the end of each pass,
        // so the thread also starts and stops again each time.
        ChangeBoard keeper;
        board->post (ChangeSource::editor, ChangeCode::width);
        keeper.post (ChangeSource::editor, ChangeCode::width);
        // A post is due from the next millisecond on, so two milliseconds bring the delivery close
        // to the moment when the board is destroyed.
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
        board.reset();
    }

    EXPECT_FALSE (ChangeDeliveryThread::isRunning());
}

TEST (ChangeDeliveryThread, APostAfterAQuietSpellIsDeliveredAsPromptlyAsEver)
{
    // Once nothing waits, the thread sleeps until a post wakes it: a post
    // that failed to wake it would wait for the next post, or for ever.
    ChangeBoard board;

    // Mixes long pauses, in which the thread can fall asleep, with very short ones, in which a
    // post may meet it just as it is about to.
    for (const auto quietMs : { 30, 1, 50, 0, 15, 80, 3 })
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (quietMs));
        const auto posted = std::chrono::steady_clock::now();
        board.post (ChangeSource::editor, ChangeCode::width);
        ASSERT_TRUE (waitForCode (board, 2, ChangeCode::width, std::chrono::seconds (2))) << "after " << quietMs << " ms";
        EXPECT_LT (std::chrono::steady_clock::now() - posted, std::chrono::milliseconds (500)) << "after " << quietMs << " ms";
        // Without taking the code, the next pass would find this one still waiting and pass
        // without any new delivery.
        board.take (2, ChangeCode::width);
    }
}

TEST (ChangeDeliveryThread, TheLastBoardStopsASleepingThreadPromptly)
{
    for (int round = 0; round < 5; ++round)
    {
        auto board = std::make_unique<ChangeBoard>();
        // Posts nothing and waits, so that the thread has gone to sleep by the time the board is
        // destroyed.
        std::this_thread::sleep_for (std::chrono::milliseconds (30));

        // Destroying the last board waits for the thread to end, so it runs as a task of its own
        // and the test can put a time limit on it. Once the task is done, the thread must already
        // have stopped.
        auto stopping = std::async (std::launch::async, [&board] { board.reset(); });
        ASSERT_EQ (stopping.wait_for (std::chrono::seconds (5)), std::future_status::ready) << "the thread slept on";
        EXPECT_FALSE (ChangeDeliveryThread::isRunning());
    }
}
