/*
 * Drives a SessionRegistry directly, with no sockets and no waiting, since each call that depends
 * on time takes it as an argument. The tests feed it what processes say of their instances through
 * update, then ask for object numbers with allocate or read its revisions and its processes. An
 * allocation leaves a reservation that counts against later requests, so the order of the calls
 * within a test decides the numbers expected. A second registry filled from describe by replaceAll
 * stands for the copy a member process keeps of the hub's.
 */
#include "session/SessionRegistry.h"

#include <gtest/gtest.h>

using namespace cmachine;

namespace
{
using Clock = SessionRegistry::Clock;
using std::chrono::milliseconds;

// The tokens alone tell the processes apart here, as entries() gives each the same processId.
// Being the hub means nothing to the registry in these tests, except where expire is told which
// token to keep.
constexpr std::uint64_t hub = 1, second = 2, third = 3;

// An instance as its process would publish it. Without a second argument it has had no report,
// which is a state of its own and not an age of zero.
InstanceRecord numbered (int number, int sinceReport = InstanceRecord::noReport)
{
    InstanceRecord record;
    record.objectNumber = number;
    record.oscOn = true;
    record.millisecondsSinceReport = sinceReport;
    return record;
}

// What one process publishes of itself. Allocations numbered below oldestPending are finished
// with: with 2, the reservation of allocation 1 ends, while with 1 it stays.
SessionMessage::Entries entries (std::vector<InstanceRecord> instances, std::uint32_t oldestPending = 1)
{
    SessionMessage::Entries published;
    published.processId = 100;
    published.oldestPendingAllocation = oldestPending;
    published.instances = std::move (instances);
    return published;
}
} // namespace

// The arguments of allocate are the asking process, its own number for the request, the highest
// object number it has itself, its oldest pending allocation and the time. The hub asks without
// ever having been through update, so a process needs no entries to be given a number.
TEST (SessionRegistry, NumbersOneAboveTheHighestInUseOnTheComputer)
{
    SessionRegistry registry;
    const auto now = Clock::now();
    registry.update (second, 40002, entries ({ numbered (4), numbered (9) }), now);
    registry.update (third, 40003, entries ({ numbered (2) }), now);

    EXPECT_EQ (registry.allocate (hub, 1, 0, 1, now), 10) << "above the other processes' highest";
    EXPECT_EQ (registry.allocate (hub, 2, 20, 1, now), 21) << "above the asking process's own highest";
    // The highest published number is 9 and third itself has 2, so the 22 can only come from the
    // hub's reservations of 10 and 21.
    EXPECT_EQ (registry.allocate (third, 1, 2, 1, now), 22) << "above the numbers just handed out";
    // Counting afresh would pass third's 22 and give 23. The 21 has to come from the reservation
    // kept for request 2, so that a request sent twice uses up one number.
    EXPECT_EQ (registry.allocate (hub, 2, 20, 1, now), 21) << "the same request, the same number";
}

TEST (SessionRegistry, TheAskingProcessCountsAsItSaysNowNotAsItLastTold)
{
    SessionRegistry registry;
    const auto now = Clock::now();
    // It told of 30, then its user renumbered that instance to 3.
    registry.update (second, 40002, entries ({ numbered (30) }), now);
    // The 3 passed in replaces the 30 on record for second, hence 3 + 1. For third, on the next
    // line, the 30 still stands and gives 31.
    EXPECT_EQ (registry.allocate (second, 1, 3, 1, now), 4);
    EXPECT_EQ (registry.allocate (third, 1, 0, 1, now), 31) << "another process still counts what it was told";
}

TEST (SessionRegistry, AnInstanceThatWentLeavesItsNumberToItsOwnProcessAtOnce)
{
    SessionRegistry registry;
    const auto now = Clock::now();
    registry.update (second, 40002, entries ({ numbered (1) }), now);

    // A host makes an instance to ask it what it is, and deletes it before
    // the process tells of it; then makes the real one.
    ASSERT_EQ (registry.allocate (second, 1, 1, 1, now), 2);
    // The oldest pending allocation is now 2, so allocation 1 and its reserved 2 no longer count
    // for second. Its own highest is still 1, and the number 2 comes up again.
    EXPECT_EQ (registry.allocate (second, 2, 1, 2, now), 2) << "its own number, as in a process of its own";
    EXPECT_EQ (registry.allocate (third, 1, 0, 1, now), 3) << "another process cannot know that the first went";
}

TEST (SessionRegistry, AReservationEndsOnceItsInstanceIsSeenOrItExpires)
{
    SessionRegistry registry;
    const auto now = Clock::now();
    registry.update (second, 40002, entries ({}), now);
    ASSERT_EQ (registry.allocate (second, 1, 0, 1, now), 1);

    // Published before the instance took its number: the reservation stays.
    registry.update (second, 40002, entries ({}, 1), now);
    // The update said that allocation 1 is still pending, so second's reserved 1 goes on counting
    // although no instance shows it.
    EXPECT_EQ (registry.allocate (third, 1, 0, 1, now), 2);

    // The instance of allocation 1 is there, and allocation 2 is not yet done.
    registry.update (second, 40002, entries ({ numbered (1) }, 2), now);
    // Without this, third's reserved 2 would still count and the hub would be given 3.
    registry.remove (third);
    EXPECT_EQ (registry.allocate (hub, 1, 0, 1, now), 2) << "third's reservation went with it; second's 1 is in use";

    // Exactly at the end of its life a reservation no longer counts. Otherwise the hub's 2 would
    // push third to 3; second's published 1 has no such end, so the answer is 2 and not 1.
    const auto later = now + SessionRegistry::reservationLife;
    EXPECT_EQ (registry.allocate (third, 2, 0, 2, later), 2) << "the hub's reservation expired unseen";
}

TEST (SessionRegistry, ItsRevisionChangesWithWhatAnEditorShowsAndNotWithTheTimeSinceAReport)
{
    SessionRegistry registry;
    const auto now = Clock::now();
    auto revision = registry.getRevision();
    // Compares with the revision at the previous call and then moves on. Each step below needs its
    // own call, or its change would be put down to the next one.
    const auto changed = [&] {
        const auto before = revision;
        revision = registry.getRevision();
        return revision != before;
    };

    registry.update (second, 40002, entries ({ numbered (1, 100) }), now);
    EXPECT_TRUE (changed()) << "a process came";
    registry.update (second, 40002, entries ({ numbered (1, 900) }), now);
    EXPECT_FALSE (changed()) << "only the time since a report";

    // The age stays at 900, as in the update before, so that the position is the only difference.
    auto moved = numbered (1, 900);
    moved.position[0] = 0.3f;
    registry.update (second, 40002, entries ({ moved }), now);
    EXPECT_TRUE (changed()) << "an instance moved";
    registry.update (second, 40002, entries ({ moved, numbered (2) }), now);
    EXPECT_TRUE (changed()) << "an instance came";
    registry.noteHeard (second, now);
    EXPECT_FALSE (changed());
    registry.remove (second);
    EXPECT_TRUE (changed()) << "a process went";
    registry.remove (second);
    EXPECT_FALSE (changed()) << "one that is not there";
}

// The others relay a process's ADM-OSC port by what the registry says of
// its input, which no editor shows.
TEST (SessionRegistry, ItsInputsRevisionChangesWithAProcesssAdmInputAlone)
{
    SessionRegistry registry;
    const auto now = Clock::now();
    auto listening = entries ({ numbered (1) });
    // Published before either revision is read, so that the arrival of the process is not taken
    // for a change of its input.
    registry.update (second, 40002, listening, now);
    // Read once and compared only after the port, the holding of it and the sources have all
    // changed, so it covers the three together.
    const auto revision = registry.getRevision();
    auto inputs = registry.getInputsRevision();
    const auto inputsChanged = [&] {
        const auto before = inputs;
        inputs = registry.getInputsRevision();
        return inputs != before;
    };

    listening.adm.port = 4002;
    registry.update (second, 40002, listening, now);
    EXPECT_TRUE (inputsChanged()) << "it listens";
    listening.adm.holdsPort = true;
    registry.update (second, 40002, listening, now);
    EXPECT_TRUE (inputsChanged()) << "it holds the port";
    listening.adm.sources.add (0x0900000a);
    registry.update (second, 40002, listening, now);
    EXPECT_TRUE (inputsChanged()) << "it hears another sender";
    registry.update (second, 40002, listening, now);
    EXPECT_FALSE (inputsChanged()) << "the same again";
    EXPECT_EQ (registry.getRevision(), revision) << "an editor shows none of it";

    SessionRegistry copy;
    copy.replaceAll (registry.describe (false, now), now);
    ASSERT_NE (copy.find (second), nullptr);
    EXPECT_EQ (copy.find (second)->adm, listening.adm) << "a member's copy relays as the hub would";
    // The next replaceAll hands over the whole registry again, with only a position changed. The
    // copy's inputs revision must therefore follow a comparison of the contents and not the number
    // of replacements.
    const auto copied = copy.getInputsRevision();
    auto moved = numbered (1);
    moved.position[0] = 0.25f;
    listening.instances = { moved };
    registry.update (second, 40002, listening, now);
    EXPECT_FALSE (inputsChanged()) << "an instance moved";
    copy.replaceAll (registry.describe (false, now), now);
    EXPECT_EQ (copy.getInputsRevision(), copied) << "the copy's inputs stay as they were while instances move";

    registry.remove (second);
    EXPECT_TRUE (inputsChanged()) << "a process went";
}

TEST (SessionRegistry, ForgetsTheProcessesThatFellSilentButTheOneItKeeps)
{
    SessionRegistry registry;
    const auto start = Clock::now();
    registry.update (hub, 40001, entries ({ numbered (1) }), start);
    registry.update (second, 40002, entries ({ numbered (2) }), start);
    registry.update (third, 40003, entries ({ numbered (3) }), start);
    // Being heard is enough to keep a process; it need not publish its entries again.
    registry.noteHeard (third, start + milliseconds (2000));

    // The hub and second have both been silent for 1000 ms. Only second goes, because the hub is
    // the token to keep.
    const auto gone = registry.expire (hub, start + milliseconds (1000));
    EXPECT_EQ (gone, std::vector<std::uint64_t> { second });
    ASSERT_EQ (registry.processes().size(), 2u);
    EXPECT_NE (registry.find (hub), nullptr);
    EXPECT_NE (registry.find (third), nullptr);
    EXPECT_EQ (registry.allocate (hub, 1, 1, 1, start + milliseconds (1000)), 4) << "second's 2 no longer counts, third's 3 does";
}

TEST (SessionRegistry, HoldsAtMostItsProcessesAndInstances)
{
    SessionRegistry registry;
    const auto now = Clock::now();

    // Fills every place with empty processes. The later updates of the same tokens then take no
    // new place and can only be refused for their instances.
    for (std::uint64_t token = 1; token <= SessionMessage::maxProcesses; ++token)
        ASSERT_TRUE (registry.update (token, 40000, entries ({}), now));

    EXPECT_FALSE (registry.update (SessionMessage::maxProcesses + 1, 40000, entries ({}), now)) << "one process too many";

    // All carry the number 1: the limit is on records, and duplicate numbers are not turned away.
    std::vector<InstanceRecord> many (SessionMessage::maxInstancesPerProcess, numbered (1));
    std::size_t admitted = 0;

    // An update counts in full or not at all, so the sum can only match if maxRegistryInstances is
    // a multiple of maxInstancesPerProcess.
    for (std::uint64_t token = 1; token <= SessionMessage::maxProcesses; ++token)
        admitted += registry.update (token, 40000, entries (many), now) ? many.size() : 0;

    EXPECT_EQ (admitted, SessionMessage::maxRegistryInstances) << "the instances beyond the registry's room are refused";
}

TEST (SessionRegistry, ACopyReplacedFromTheHubAgesAsItIsRead)
{
    SessionRegistry hubs;
    const auto start = Clock::now();
    hubs.update (hub, 40001, entries ({ numbered (1, 200) }), start);
    hubs.update (second, 40002, entries ({ numbered (2), numbered (3, 0) }), start);

    SessionRegistry copy;
    copy.replaceAll (hubs.describe (true, start + milliseconds (300)), start + milliseconds (300));
    const auto revision = copy.getRevision();

    // Leaves out both instances of second, so the hub's one remains.
    const auto peers = copy.instancesBesides (second, start + milliseconds (1300));
    ASSERT_EQ (peers.size(), 1u);
    EXPECT_EQ (peers[0].process, hub);
    EXPECT_EQ (peers[0].record.millisecondsSinceReport, 1500) << "200 when told, 300 until it was sent on, 1000 since";

    // No process has the token 0, so nothing is left out. The hub's instance comes first, then
    // second's two in the order they were published.
    const auto all = copy.instancesBesides (0, start + milliseconds (300));
    ASSERT_EQ (all.size(), 3u);
    EXPECT_EQ (all[1].record.millisecondsSinceReport, InstanceRecord::noReport) << "none stays none";
    EXPECT_EQ (copy.find (second)->port, 40002);

    // The ages sent are 600 ms higher than the first time, and that alone must not count as a
    // change.
    copy.replaceAll (hubs.describe (true, start + milliseconds (900)), start + milliseconds (900));
    EXPECT_EQ (copy.getRevision(), revision) << "the same registry told again";

    hubs.remove (hub);
    copy.replaceAll (hubs.describe (true, start), start);
    EXPECT_NE (copy.getRevision(), revision);
    EXPECT_EQ (copy.find (hub), nullptr) << "a process the hub no longer has";
}
