// The board's post as the audio thread makes it: a million posts spread over
// 128 boards while the process-wide delivery thread delivers them and a reader
// takes them every 50 ms as the controller's tick does. Each post is timed on
// its own, and so, right before and right after it, is the same post to a
// board that no other thread ever touches: that control meets the machine's
// interruptions (timer ticks, the scheduler, the hypervisor) twice as often as
// the post does, so what the post shows beyond it is time spent because of
// the other threads.
// The posting thread runs at real-time priority when the system allows, as a
// host's audio thread does, and pauses now and then as an audio thread does,
// which keeps it under the system's limit for real-time threads.
// Prints one JSON object. With --smoke it makes 20,000 posts instead, enough to
// show that the program still runs, not to give figures.

#include "Distribution.h"
#include "HeapCallCounter.h"
#include "RunLength.h"

#include "core/ChangeBoard.h"

#include <pthread.h>
#include <sched.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

namespace
{
using namespace cmachine;
using namespace cmachine::bench;
using Clock = std::chrono::steady_clock;

constexpr int boardCount = 128;
constexpr std::size_t fullPostCount = 1'000'000;
constexpr std::size_t smokePostCount = 20'000;
// A post every 4 microseconds: the million posts meet about 400 delivery steps.
constexpr auto postInterval = std::chrono::microseconds (4);
constexpr std::size_t postsBetweenPauses = 20'000;
constexpr auto pause = std::chrono::milliseconds (10);
constexpr auto readerInterval = std::chrono::milliseconds (50);

bool raiseToRealTimePriority()
{
    sched_param parameters {};
    parameters.sched_priority = sched_get_priority_min (SCHED_FIFO) + 10;
    return pthread_setschedparam (pthread_self(), SCHED_FIFO, &parameters) == 0;
}

std::int64_t nanosecondsBetween (Clock::time_point start, Clock::time_point end)
{
    return std::chrono::duration_cast<std::chrono::nanoseconds> (end - start).count();
}

struct PostRun
{
    explicit PostRun (std::size_t count) : postCount (count) {}

    const std::size_t postCount;
    Distribution posts { postCount };
    Distribution control { 2 * postCount };
    std::size_t heapCalls = 0;
    bool realTime = false;
};

void post (std::vector<std::unique_ptr<ChangeBoard>>& boards, PostRun& run)
{
    run.realTime = raiseToRealTimePriority();
    ChangeBoard untouched (&ChangeBoard::steadyMilliseconds);
    const HeapCallCounter counter;
    auto due = Clock::now();

    for (std::size_t index = 0; index < run.postCount; ++index)
    {
        due += postInterval;

        if (index % postsBetweenPauses == 0)
        {
            std::this_thread::sleep_for (pause);
            due = Clock::now();
        }

        while (Clock::now() < due)
            continue;

        auto& board = *boards[index % boards.size()];
        const auto code = ChangeCode::oscSwitch + static_cast<int> (index % 19);

        const auto controlStart = Clock::now();
        untouched.post (ChangeSource::host, code);
        const auto postStart = Clock::now();
        board.post (ChangeSource::host, code);
        const auto postEnd = Clock::now();
        untouched.post (ChangeSource::host, code);
        const auto controlEnd = Clock::now();

        run.control.add (nanosecondsBetween (controlStart, postStart));
        run.posts.add (nanosecondsBetween (postStart, postEnd));
        run.control.add (nanosecondsBetween (postEnd, controlEnd));
    }

    run.heapCalls = counter.getCount();
}

void takeEveryTick (std::vector<std::unique_ptr<ChangeBoard>>& boards, const std::atomic<bool>& stop)
{
    while (! stop.load())
    {
        for (auto& board : boards)
            board->takeAll (ConsumerSlot::controller, ValueCodes);

        std::this_thread::sleep_for (readerInterval);
    }
}

void printDistribution (const char* name, const Distribution& distribution)
{
    std::printf ("\"%s\": {\"count\": %zu, \"p50_ns\": %lld, \"p99_ns\": %lld, \"p9999_ns\": %lld, \"worst_ns\": %lld}",
                 name, distribution.size(),
                 static_cast<long long> (distribution.percentile (0.5)),
                 static_cast<long long> (distribution.percentile (0.99)),
                 static_cast<long long> (distribution.percentile (0.9999)),
                 static_cast<long long> (distribution.worst()));
}
} // namespace

int main (int argc, char** argv)
{
    const auto length = readRunLength (argc, argv);

    if (! length.has_value())
    {
        std::fprintf (stderr, "usage: cm_post_latency [--smoke]\n");
        return 2;
    }

    std::vector<std::unique_ptr<ChangeBoard>> boards;

    for (int index = 0; index < boardCount; ++index)
        boards.push_back (std::make_unique<ChangeBoard>());

    std::atomic<bool> stop { false };
    std::thread reader (takeEveryTick, std::ref (boards), std::cref (stop));

    PostRun run (*length == RunLength::smoke ? smokePostCount : fullPostCount);
    std::thread audio (post, std::ref (boards), std::ref (run));
    audio.join();
    stop.store (true);
    reader.join();

    std::printf ("{\"boards\": %d, \"real_time_priority\": %s, \"heap_calls\": %zu, ",
                 boardCount, run.realTime ? "true" : "false", run.heapCalls);
    printDistribution ("post", run.posts);
    std::printf (", ");
    printDistribution ("untouched_board", run.control);
    std::printf ("}\n");
    return 0;
}
