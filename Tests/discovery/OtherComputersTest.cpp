#include "discovery/OtherComputers.h"

#include "SessionSamples.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace cmachine;
using cmachine::testing::driving;
using namespace std::chrono_literals;

namespace
{
using Clock = OtherComputers::Clock;

std::vector<std::string> namesOf (const std::vector<OtherComputers::Computer>& computers)
{
    std::vector<std::string> names;

    for (const auto& computer : computers)
        names.push_back (computer.name);

    return names;
}

TEST (OtherComputers, ShowWhatEachComputerDrivesUntilItSaysGoodbyeOrItsAnnouncementExpires)
{
    OtherComputers others;
    const auto start = Clock::now();
    others.announce ("playback", "10.0.0.2", driving (1, { 3, 9 }), 30, 100, start);
    others.announce ("live", "10.0.0.3", driving (1, { 9, 12 }), 10, 100, start);

    EXPECT_EQ (others.drivingObject (9, start), (std::vector<std::string> { "playback", "live" }));
    EXPECT_EQ (others.drivingObject (4, start), std::vector<std::string> {});
    EXPECT_EQ (others.highestDriven (start), 12);

    // A goodbye (TTL 0) withdraws the computer; another's expires with its TTL.
    others.announce ("playback", "10.0.0.2", driving (2, {}), 0, 100, start + 1s);
    EXPECT_EQ (namesOf (others.list (start + 1s)), std::vector<std::string> { "live" });
    EXPECT_EQ (namesOf (others.list (start + 10s)), std::vector<std::string> {});
    EXPECT_EQ (others.highestDriven (start + 10s), 0);
}

TEST (OtherComputers, AComputerChangesOnlyFromItsOwnAddressAndNeverBackToAnOlderRevision)
{
    OtherComputers others;
    const auto now = Clock::now();
    others.announce ("playback", "10.0.0.2", driving (5, { 3 }), 30, 100, now);

    others.announce ("playback", "10.0.0.2", driving (4, { 7 }), 30, 100, now) /* late */;
    EXPECT_EQ (others.drivingObject (3, now), std::vector<std::string> { "playback" });

    // A stranger that takes the name adds a computer of its own, and no goodbye of its removes the real one.
    others.announce ("playback", "10.0.0.66", driving (9, { 7 }), 30, 100, now);
    others.announce ("playback", "10.0.0.66", driving (9, {}), 0, 100, now);
    EXPECT_EQ (others.drivingObject (3, now), std::vector<std::string> { "playback" });
    EXPECT_EQ (others.drivingObject (7, now), std::vector<std::string> {});

    // An address holds one computer: another name from it replaces it.
    others.announce ("renamed", "10.0.0.2", driving (1, { 3 }), 30, 100, now);
    EXPECT_EQ (namesOf (others.list (now)), std::vector<std::string> { "renamed" });
}

TEST (OtherComputers, HoldAFewComputersAndReadAFewBytesASecondWhateverArrives)
{
    OtherComputers others;
    const auto start = Clock::now();

    // A neighbour announces from a thousand forged addresses, with long names, within a second.
    for (int i = 0; i < 1000; ++i)
        others.announce (std::string (200, 'x') + std::to_string (i), "10.0.1." + std::to_string (i), driving (1, { 128 }), 4500, 60,
                         start + i * 1ms);

    const auto held = others.list (start + 1s);
    EXPECT_EQ (held.size(), OtherComputers::maxComputers);
    EXPECT_TRUE (others.list (start + std::chrono::seconds (OtherComputers::maxTtl + 1)).empty()) << "a TTL of 4500 s lives 120 s";

    for (const auto& computer : held)
        EXPECT_LE (computer.name.size(), OtherComputers::maxNameLength);

    EXPECT_EQ (others.getDropped(), 1000 - OtherComputers::maxComputers);

    // The byte budget of a second: what is over it is dropped, the next second reads again.
    OtherComputers budgeted;

    for (int i = 0; i < 100; ++i)
        budgeted.announce ("live", "10.0.0.3", driving (static_cast<std::uint32_t> (i), { i + 1 }), 30, 200, start + i * 5ms);

    EXPECT_EQ (budgeted.getDropped(), 100 - OtherComputers::maxBytesPerSecond / 200);
    budgeted.announce ("live", "10.0.0.3", driving (100, { 101 }), 30, 200, start + 2s);
    EXPECT_EQ (budgeted.drivingObject (101, start + 2s), std::vector<std::string> { "live" });
}
} // namespace
