#include "LoopbackSender.h"
#include "TemporaryFolder.h"

#include "session/HubRecord.h"
#include "session/ProcessIdentity.h"
#include "session/SessionDirectory.h"
#include "session/SessionEngine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

using namespace cmachine;
using cmachine::testing::LoopbackSender;
using cmachine::testing::TemporaryFolder;
using std::chrono::milliseconds;

namespace
{
using Role = SessionEngine::Role;
constexpr std::uint16_t reportPort = 5342;

/** The timing of the product, faster: the tests' waits stay short. */
SessionEngine::Timing quickTiming()
{
    SessionEngine::Timing timing;
    timing.lockAttempt = milliseconds (20);
    timing.heartbeat = milliseconds (200);
    timing.memberSilence = milliseconds (600);
    timing.publishInterval = milliseconds (10);
    timing.allocationRetry = milliseconds (20);
    timing.reportPortRetry = milliseconds (100);
    return timing;
}

template <typename Condition>
bool waitFor (Condition&& condition, milliseconds limit = milliseconds (3000))
{
    const auto deadline = std::chrono::steady_clock::now() + limit;

    while (! condition())
    {
        if (std::chrono::steady_clock::now() >= deadline)
            return condition();

        std::this_thread::sleep_for (milliseconds (2));
    }

    return true;
}

/** One host process of the computer, as its engine and what it was handed. */
class HostProcess
{
public:
    HostProcess (const std::string& folderBase, SessionEngine::Timing timing = quickTiming())
    {
        SessionEngine::Settings settings;
        settings.reportPort = reportPort;
        settings.folderBase = folderBase;
        settings.timing = timing;

        SessionEngine::Hooks hooks;
        hooks.deliver = [this] (const RelayedDatagram* datagrams, std::size_t count) {
            const std::lock_guard<std::mutex> lock (seenLock);

            for (std::size_t index = 0; index < count; ++index)
                delivered.emplace_back (reinterpret_cast<const char*> (datagrams[index].data), datagrams[index].size);
        };
        hooks.log = [this] (const std::string& line) {
            const std::lock_guard<std::mutex> lock (seenLock);
            lines.push_back (line);
        };
        hooks.speakingChanged = [this] (bool speaking) { speaks = speaking; };

        engine = std::make_unique<SessionEngine> (settings, hooks);
        engine->start();
    }

    // The engine's thread calls the hooks until it stops: it goes before
    // what they write into.
    ~HostProcess() { engine.reset(); }

    HostProcess (const HostProcess&) = delete;
    HostProcess& operator= (const HostProcess&) = delete;

    std::vector<std::string> seen()
    {
        const std::lock_guard<std::mutex> lock (seenLock);
        return delivered;
    }

    bool hasSeen (const std::string& payload) { return count (payload) > 0; }

    std::size_t count (const std::string& payload)
    {
        const auto all = seen();
        return static_cast<std::size_t> (std::count (all.begin(), all.end(), payload));
    }

    bool logged (const std::string& part)
    {
        const std::lock_guard<std::mutex> lock (seenLock);
        return std::any_of (lines.begin(), lines.end(), [&] (const std::string& line) { return line.find (part) != std::string::npos; });
    }

    /** Takes a number for a new instance and publishes it as this process's own. */
    int addInstance (const std::string& track = {})
    {
        auto highest = 0;

        for (const auto& instance : instances)
            highest = std::max (highest, instance.objectNumber);

        const auto allocation = engine->allocateObjectNumber (highest);
        InstanceRecord record;
        record.objectNumber = allocation.number;
        record.oscOn = true;
        record.trackName = track;
        instances.push_back (record);
        engine->publish (instances);
        engine->confirmAllocation (allocation.index);
        return allocation.number;
    }

    void hear (std::initializer_list<std::uint32_t> addresses, bool anyLoopback = false)
    {
        SourceFilter sources;

        for (const auto address : addresses)
            sources.add (address);

        if (anyLoopback)
            sources.acceptLoopback();

        engine->setSources (sources);
    }

    std::unique_ptr<SessionEngine> engine;
    std::vector<InstanceRecord> instances;
    std::atomic<bool> speaks { false };

private:
    std::mutex seenLock;
    std::vector<std::string> delivered;
    std::vector<std::string> lines;
};

class SessionEngineTest : public ::testing::Test
{
protected:
    std::unique_ptr<HostProcess> process() { return std::make_unique<HostProcess> (folder.text()); }

    /** Sends the same report until the process hears it: the hub learns of a
        member's sources a moment after the member sets them. */
    static bool reaches (HostProcess& process, const LoopbackSender& renderer, const std::string& report)
    {
        return waitFor ([&] {
            renderer.send (reportPort, report);
            return waitFor ([&] { return process.hasSeen (report); }, milliseconds (20));
        });
    }

    std::optional<HubRecord> hubRecord()
    {
        std::string problem;
        const auto directory = SessionDirectory::find (ProcessIdentity::networkTag(), folder.text(), problem);
        const auto text = directory ? directory->readHub() : std::nullopt;
        return text ? HubRecord::fromText (*text) : std::nullopt;
    }

    TemporaryFolder folder;
};

std::uint32_t loopbackAddress (int lastByte) { return LoopbackSender (lastByte).address(); }
} // namespace

TEST_F (SessionEngineTest, TheFirstProcessHoldsThePortAndEveryNewInstanceOfTheComputerTakesTheNextNumber)
{
    auto first = process();
    ASSERT_EQ (first->engine->getRole(), Role::hub);
    EXPECT_TRUE (first->engine->holdsReportPort());
    EXPECT_TRUE (first->speaks) << "the hub announces this host";

    auto second = process();
    auto third = process();
    ASSERT_EQ (second->engine->getRole(), Role::member);
    EXPECT_FALSE (second->engine->holdsReportPort());
    EXPECT_TRUE (second->engine->isReportPortHeld()) << "the hub said it holds the port before start() returned";
    EXPECT_FALSE (second->speaks);

    EXPECT_EQ (first->addInstance(), 1);
    EXPECT_EQ (second->addInstance(), 2);
    EXPECT_EQ (third->addInstance(), 3);
    EXPECT_EQ (first->addInstance(), 4);

    // Two processes creating instances at the same moment.
    std::vector<int> secondNumbers, thirdNumbers;
    std::thread secondCreates ([&] {
        for (int count = 0; count < 20; ++count)
            secondNumbers.push_back (second->addInstance());
    });

    for (int count = 0; count < 20; ++count)
        thirdNumbers.push_back (third->addInstance());

    secondCreates.join();
    std::set<int> all (secondNumbers.begin(), secondNumbers.end());
    all.insert (thirdNumbers.begin(), thirdNumbers.end());
    EXPECT_EQ (all.size(), 40u) << "no number handed out twice";
    EXPECT_EQ (*all.begin(), 5);
    EXPECT_EQ (*all.rbegin(), 44);
}

TEST_F (SessionEngineTest, ANumberStaysTakenUntilTheProcessTellsOfTheInstanceThatHoldsIt)
{
    auto hub = process();
    auto member = process();

    // The member's instance takes its number, and the member says nothing of
    // it for longer than a heartbeat, as while its host is busy.
    const auto allocation = member->engine->allocateObjectNumber (0);
    ASSERT_EQ (allocation.number, 1);
    member->engine->confirmAllocation (allocation.index);
    std::this_thread::sleep_for (quickTiming().heartbeat * 2);

    EXPECT_EQ (hub->addInstance(), 2);
}

TEST_F (SessionEngineTest, EveryProcessHearsWhatItsSourcesAcceptInTheOrderItCame)
{
    // The hub's renderer and another's are on other hosts; the local one's
    // renderer runs on this computer, so any loopback address is its.
    auto hub = process();
    auto local = process();
    auto elsewhere = process();
    const LoopbackSender renderer (1);
    hub->hear ({ loopbackAddress (9) });
    local->hear ({}, true);
    elsewhere->hear ({ 0x0900000a });

    ASSERT_TRUE (reaches (*local, renderer, "/cm/plugin/obj/pos/xyz/1"));

    for (int report = 0; report < 300; ++report)
        renderer.send (reportPort, "report " + std::to_string (report));

    ASSERT_TRUE (waitFor ([&] { return local->hasSeen ("report 299"); }));
    std::vector<std::string> inOrder;

    for (const auto& seen : local->seen())
        if (seen.rfind ("report ", 0) == 0)
            inOrder.push_back (seen);

    ASSERT_EQ (inOrder.size(), 300u);

    for (int report = 0; report < 300; ++report)
        EXPECT_EQ (inOrder[static_cast<std::size_t> (report)], "report " + std::to_string (report));

    EXPECT_TRUE (hub->seen().empty()) << "not from the hub's renderer";
    EXPECT_TRUE (elsewhere->seen().empty()) << "nor from the other's";

    const auto strangers = hub->engine->getCounters().fromStrangers;
    local->engine->stop();
    ASSERT_TRUE (waitFor ([&] {
        renderer.send (reportPort, "nobody's");
        return hub->engine->getCounters().fromStrangers > strangers;
    }));
    EXPECT_TRUE (hub->seen().empty());
    EXPECT_TRUE (elsewhere->seen().empty());
}

TEST_F (SessionEngineTest, EachProcessSeesTheOthersInstancesAndTheirTimeSinceAReport)
{
    auto first = process();
    auto second = process();
    const auto revision = second->engine->getRevision();

    InstanceRecord vocals;
    vocals.objectNumber = 7;
    vocals.trackName = "Vocals";
    vocals.millisecondsSinceReport = 100;
    first->engine->publish ({ vocals });

    ASSERT_TRUE (waitFor ([&] { return second->engine->readPeers().size() == 1; }));
    const auto peers = second->engine->readPeers();
    EXPECT_EQ (peers[0].record.trackName, "Vocals");
    EXPECT_EQ (peers[0].process, first->engine->getToken());
    EXPECT_GE (peers[0].record.millisecondsSinceReport, 100);
    EXPECT_NE (second->engine->getRevision(), revision);
    EXPECT_TRUE (second->engine->readDrivenObjects().empty()) << "its osc is off";

    InstanceRecord drums;
    drums.objectNumber = 3;
    drums.oscOn = true;
    second->engine->publish ({ drums, drums });
    ASSERT_TRUE (waitFor ([&] { return first->engine->readPeers().size() == 2; }));
    EXPECT_EQ (first->engine->readDrivenObjects(), std::vector<int> { 3 });
    EXPECT_EQ (first->engine->readAllInstances().size(), 3u);
}

TEST_F (SessionEngineTest, WhenTheHubLeavesAnotherTakesOverThePortTheNumbersAndTheRelay)
{
    auto hub = process();
    auto second = process();
    auto third = process();
    const LoopbackSender renderer (1);
    second->addInstance();
    third->addInstance();
    hub->addInstance();
    second->hear ({ renderer.address() });
    third->hear ({ renderer.address() });
    ASSERT_TRUE (reaches (*third, renderer, "before"));
    const auto epoch = hubRecord()->epoch;

    const auto left = std::chrono::steady_clock::now();
    hub->engine->stop();
    hub.reset();

    ASSERT_TRUE (waitFor ([&] { return second->engine->holdsReportPort() || third->engine->holdsReportPort(); }, milliseconds (1000)));
    const auto tookOver = std::chrono::steady_clock::now() - left;
    auto& newHub = second->engine->getRole() == Role::hub ? *second : *third;
    auto& member = &newHub == second.get() ? *third : *second;
    EXPECT_EQ (member.engine->getRole(), Role::member);
    EXPECT_TRUE (newHub.speaks) << "the new hub announces this host";
    EXPECT_TRUE (newHub.logged ("took over port 5342 and the announcement of this host, for 1 other host process"));
    EXPECT_LT (tookOver, milliseconds (1000));
    EXPECT_EQ (hubRecord()->token, newHub.engine->getToken());
    EXPECT_EQ (hubRecord()->epoch, epoch + 1);

    ASSERT_TRUE (reaches (member, renderer, "after")) << "the new hub relays";
    EXPECT_TRUE (newHub.hasSeen ("after"));
    ASSERT_TRUE (waitFor ([&] { return member.engine->readPeers().size() == 1; })) << "the one that left is gone";
    EXPECT_EQ (member.addInstance(), 3) << "the numbers go on above those in use, the leaver's 3 no longer among them";
}

TEST_F (SessionEngineTest, AMemberThatLeavesIsForgottenAtOnceAndOneThatFellSilentSoon)
{
    auto hub = process();
    auto leaving = process();
    leaving->addInstance();
    ASSERT_TRUE (waitFor ([&] { return hub->engine->readPeers().size() == 1; }));

    leaving->engine->stop();
    EXPECT_TRUE (waitFor ([&] { return hub->engine->readPeers().empty(); }, milliseconds (100)));
    EXPECT_EQ (hub->addInstance(), 1) << "its number is free again";
}

TEST_F (SessionEngineTest, AStrangerOnThisComputerCanMakeNoProcessApplyAnything)
{
    auto hub = process();
    auto member = process();
    const LoopbackSender renderer (1), stranger (1);
    member->hear ({}, true);
    hub->hear ({}, true);
    ASSERT_TRUE (reaches (*member, renderer, "from the renderer"));
    const auto refused = member->engine->getCounters().refused;
    const auto record = hubRecord();
    ASSERT_TRUE (record);

    // What the stranger writes to the member's port: garbage, a relay signed
    // with a key of its own, and one signed with the session's key (as a
    // program of this user could) but from a port that is not the hub's.
    const std::uint8_t report[] = { 's', 't', 'r', 'a', 'n', 'g', 'e', 'r' };
    std::vector<std::uint8_t> relay;
    SessionMessage::beginRelay (relay);
    SessionMessage::addRelayed (relay, { report, sizeof (report), renderer.address() });
    auto ownKey = record->key;
    ownKey[0] ^= 1;
    SessionMessage::finishRelay (relay, { SessionMessage::Type::relay, record->token, ~0ull >> 1 }, ownKey);
    auto signedRelay = relay;
    SessionMessage::finishRelay (signedRelay, { SessionMessage::Type::relay, record->token, ~0ull >> 1 }, record->key);

    for (int round = 0; round < 50; ++round)
    {
        stranger.send (member->engine->getSessionPort(), "/cm/plugin/obj/pos/xyz/1");
        stranger.send (member->engine->getSessionPort(), relay.data(), relay.size());
        stranger.send (member->engine->getSessionPort(), signedRelay.data(), signedRelay.size());
        stranger.send (member->engine->getSessionPort(), SessionMessage::hubHint.data(), SessionMessage::hubHint.size());
        stranger.send (hub->engine->getSessionPort(), relay.data(), relay.size());
    }

    ASSERT_TRUE (waitFor ([&] { return member->engine->getCounters().refused >= refused + 100; }));
    ASSERT_TRUE (reaches (*member, renderer, "still from the renderer"));
    EXPECT_FALSE (member->hasSeen ("stranger"));
    EXPECT_FALSE (hub->hasSeen ("stranger"));
    EXPECT_EQ (member->engine->getRole(), Role::member) << "the hints only made it read the hub's file";
    EXPECT_EQ (hubRecord()->token, hub->engine->getToken());
}

TEST_F (SessionEngineTest, WithoutAFolderOfItsOwnAProcessWorksAlone)
{
    // A file where the folder would be made: no session can meet there.
    const auto blocked = folder.text() + "/blocked";
    std::ofstream (blocked) << "not a folder";
    auto timing = quickTiming();
    SessionEngine::Settings settings;
    settings.folderBase = blocked;
    settings.timing = timing;
    std::vector<std::string> lines;
    std::vector<std::string> delivered;
    std::mutex lock;
    SessionEngine::Hooks hooks;
    hooks.log = [&] (const std::string& line) {
        const std::lock_guard<std::mutex> guard (lock);
        lines.push_back (line);
    };
    hooks.deliver = [&] (const RelayedDatagram* datagrams, std::size_t) {
        const std::lock_guard<std::mutex> guard (lock);
        delivered.emplace_back (reinterpret_cast<const char*> (datagrams[0].data), datagrams[0].size);
    };

    SessionEngine alone (settings, hooks);
    alone.start();
    EXPECT_EQ (alone.getRole(), Role::alone);
    EXPECT_TRUE (alone.holdsReportPort());
    ASSERT_EQ (lines.size(), 1u);
    EXPECT_NE (lines[0].find ("receives the renderer's reports on its own"), std::string::npos) << lines[0];

    SourceFilter sources;
    sources.acceptLoopback();
    alone.setSources (sources);
    EXPECT_EQ (alone.allocateObjectNumber (4).number, 5);

    const LoopbackSender renderer (1);
    EXPECT_TRUE (waitFor ([&] {
        renderer.send (reportPort, "heard");
        const std::lock_guard<std::mutex> guard (lock);
        return ! delivered.empty();
    }));
}

TEST_F (SessionEngineTest, APortThatAnotherProgramHoldsIsTakenOnceItIsFree)
{
    auto program = SessionSocket::openOnAnyInterface (reportPort, 4096);
    ASSERT_TRUE (program);

    auto hub = process();
    auto member = process();
    EXPECT_EQ (hub->engine->getRole(), Role::hub);
    EXPECT_FALSE (hub->engine->holdsReportPort());
    EXPECT_FALSE (member->engine->isReportPortHeld());
    EXPECT_TRUE (hub->logged ("port 5342 is taken by another program"));

    program.reset();
    EXPECT_TRUE (waitFor ([&] { return hub->engine->holdsReportPort(); }));
    EXPECT_TRUE (waitFor ([&] { return member->engine->isReportPortHeld(); }));
    EXPECT_TRUE (hub->logged ("port 5342 is free again"));
}
