/*
 * Checks the path of a log line from DiscoveryLog through the installed LineGate to its callback,
 * and how that path is shut. A gate may be closed while other threads deliver; once close()
 * returns, its callback no longer runs, so the owner may then destroy what the callback uses. The
 * log passes lines to one gate at a time, the last installed.
 */
#include "discovery/DiscoveryLog.h"
#include "discovery/LineGate.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace cmachine;

namespace
{
TEST (LineGate, NoLineArrivesOnceCloseHasReturned)
{
    std::atomic<bool> closedReturned { false };
    std::atomic<int> latecomers { 0 };
    std::atomic<int> delivered { 0 };
    LineGate gate ([&] (const std::string&) {
        // Linger, so that close() has something to wait for.
        std::this_thread::sleep_for (std::chrono::microseconds (200));

        // The flag is set only after close() has returned, so a callback that sees it true has run
        // too late.
        if (closedReturned)
            ++latecomers;

        ++delivered;
    });

    std::atomic<bool> stop { false };
    std::vector<std::thread> emitters;

    for (int i = 0; i < 4; ++i)
        emitters.emplace_back ([&] {
            for (int n = 0; n < 2000 && ! stop; ++n)
                gate.deliver ("line\n");
        });

    // Makes sure the emitters are in full swing, so that close() meets running deliveries. At most
    // 8000 lines are sent, far more than the 20 awaited.
    while (delivered < 20)
        std::this_thread::yield();

    gate.close();
    closedReturned = true;
    stop = true;

    for (auto& emitter : emitters)
        emitter.join();

    EXPECT_EQ (latecomers, 0);
}

TEST (DiscoveryLog, LastInstalledGateReceivesAndUninstallingAnotherLeavesIt)
{
    std::vector<std::string> first;
    std::vector<std::string> second;
    auto gate1 = std::make_shared<LineGate> ([&] (const std::string& line) { first.push_back (line); });
    auto gate2 = std::make_shared<LineGate> ([&] (const std::string& line) { second.push_back (line); });

    DiscoveryLog::install (gate1);
    DiscoveryLog::emitLogLine ("one\n");
    DiscoveryLog::install (gate2);
    DiscoveryLog::emitLogLine ("two\n");
    // The first gate is no longer the current one, so removing it must not cut off the second. An
    // owner that goes away late thus cannot silence its successor.
    DiscoveryLog::uninstall (*gate1);
    DiscoveryLog::emitLogLine ("three\n");
    DiscoveryLog::uninstall (*gate2);
    DiscoveryLog::emitLogLine ("dropped\n");

    EXPECT_EQ (first, std::vector<std::string> { "one\n" });
    EXPECT_EQ (second, (std::vector<std::string> { "two\n", "three\n" }));
}
} // namespace
