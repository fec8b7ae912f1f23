/*
 * Runs several SessionEngine objects side by side in one test program and checks that they act as
 * one session. A HostProcess wraps one engine, and those a test makes through the fixture share
 * its temporary folder, where they find each other. A LoopbackSender sends a datagram to the
 * report port or an ADM-OSC port, the engine that holds that port relays it, and the hooks store
 * the payload where the test can read it. Since engines answer from their own threads, tests poll
 * with waitFor instead of checking once. The order in which processes start and begin to listen
 * matters: the first to start becomes the hub, and the first to listen holds the ADM-OSC port.
 */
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
using AdmPortState = SessionEngine::AdmPortState;
// Some tests look for the digits 5342 and 14002 in log lines, so a change of these ports has to be
// made in those texts too.
constexpr std::uint16_t reportPort = 5342;
constexpr std::uint16_t admPort = 14002, otherAdmPort = 14003;

/** The timing of the product, faster: the tests' waits stay short. */
SessionEngine::Timing quickTiming()
{
    SessionEngine::Timing timing;
    timing.lockAttempt = milliseconds (20);
    timing.heartbeat = milliseconds (200);
    // Three heartbeats long. Tests that sleep for two heartbeats, 400 ms, therefore stay below it,
    // and a process that is merely quiet for that long is not yet past the limit.
    timing.memberSilence = milliseconds (600);
    timing.publishInterval = milliseconds (10);
    timing.allocationRetry = milliseconds (20);
    timing.reportPortRetry = milliseconds (100);
    return timing;
}

// Polls the condition about every 2 ms until it holds or the limit has passed. The condition may
// have side effects, as in reaches(), where evaluating it sends a datagram, so it can run many
// times and must tolerate that.
template <typename Condition>
bool waitFor (Condition&& condition, milliseconds limit = milliseconds (3000))
{
    const auto deadline = std::chrono::steady_clock::now() + limit;

    while (! condition())
    {
        // The condition gets one last try after the deadline. A thread that was held up in its
        // sleep past the limit still sees a result that arrived meanwhile.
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

        // The hooks capture this, so the object must stay at its address for as long as the engine
        // runs; that is why copying is deleted below, which rules out moving as well.
        SessionEngine::Hooks hooks;
        hooks.deliver = [this] (const RelayedDatagram* datagrams, std::size_t count) { keep (delivered, datagrams, count); };
        hooks.deliverAdm = [this] (const RelayedDatagram* datagrams, std::size_t count) { keep (deliveredAdm, datagrams, count); };
        hooks.log = [this] (const std::string& line) {
            const std::lock_guard<std::mutex> lock (seenLock);
            lines.push_back (line);
        };
        // Stored in an atomic, not under seenLock, because tests read the flag directly while the
        // engine may be changing it.
        hooks.speakingChanged = [this] (bool speaking) { speaks = speaking; };

        engine = std::make_unique<SessionEngine> (settings, hooks);
        // Started in the constructor's body, when the members declared after the engine already
        // exist, so a hook called during start() has its lock and its vectors. Tests read the role
        // right after construction and rely on start() having settled it.
        engine->start();
    }

    // The engine's thread calls the hooks until it stops: it goes before
    // what they write into.
    ~HostProcess() { engine.reset(); }

    HostProcess (const HostProcess&) = delete;
    HostProcess& operator= (const HostProcess&) = delete;

    // Hands out a copy made under the lock, so a test can walk through it while the engine goes on
    // delivering.
    std::vector<std::string> seen()
    {
        const std::lock_guard<std::mutex> lock (seenLock);
        return delivered;
    }

    std::vector<std::string> seenOnAdmPort()
    {
        const std::lock_guard<std::mutex> lock (seenLock);
        return deliveredAdm;
    }

    // Compares whole payloads, unlike logged(), which is content with a part of a line.
    bool hasSeen (const std::string& payload) { return count (payload) > 0; }

    bool hasSeenOnAdmPort (const std::string& payload)
    {
        const auto all = seenOnAdmPort();
        return std::find (all.begin(), all.end(), payload) != all.end();
    }

    // The name hides nothing of std::count below, which is called with its namespace; the result
    // is zero for a payload that never came.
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
        // The highest number among this process's own instances, or 0 when it has none. What other
        // processes hold is for the engine to know: in the first test the first process passes 1
        // and still gets 4, since 2 and 3 are taken elsewhere.
        auto highest = 0;

        for (const auto& instance : instances)
            highest = std::max (highest, instance.objectNumber);

        const auto allocation = engine->allocateObjectNumber (highest);
        InstanceRecord record;
        record.objectNumber = allocation.number;
        record.oscOn = true;
        record.trackName = track;
        instances.push_back (record);
        // Publishes the whole list, not just the new record, and does so before confirming. Once
        // the allocation is confirmed the list already names the number, so there is no moment
        // when neither of them accounts for it. The list has no lock, so one process's instances
        // must be added from one thread at a time.
        engine->publish (instances);
        engine->confirmAllocation (allocation.index);
        return allocation.number;
    }

    void hear (std::initializer_list<std::uint32_t> addresses, bool anyLoopback = false)
    {
        engine->setSources (filterOf (addresses, anyLoopback));
    }

    // Port 0 with an empty list switches ADM-OSC off, as the takeover test does. The filter is
    // built as for the renderer's sources, but the two inputs are set separately.
    void listenForAdm (std::uint16_t port, std::initializer_list<std::uint32_t> addresses, bool anyLoopback = false)
    {
        engine->setAdmInput (port, filterOf (addresses, anyLoopback));
    }

    AdmPortState admPortState() const { return engine->getAdmPortState(); }

    // Declared before the members the hooks write into, so by the language's rule it would be
    // destroyed after them. The destructor resets it explicitly to turn that order round.
    std::unique_ptr<SessionEngine> engine;
    std::vector<InstanceRecord> instances;
    std::atomic<bool> speaks { false };

private:
    // Turns a list of addresses into a filter. An empty list with anyLoopback set accepts senders
    // on this computer whatever their loopback address; an empty list without it adds nothing to
    // the filter.
    static SourceFilter filterOf (std::initializer_list<std::uint32_t> addresses, bool anyLoopback)
    {
        SourceFilter sources;

        for (const auto address : addresses)
            sources.add (address);

        if (anyLoopback)
            sources.acceptLoopback();

        return sources;
    }

    // Copies the payloads into strings that own their bytes, so they outlive the hook's call. The
    // length comes from the datagram, so a zero byte inside a payload does not cut it. One lock
    // covers the whole batch, and a reader sees either none of it or all of it.
    void keep (std::vector<std::string>& into, const RelayedDatagram* datagrams, std::size_t count)
    {
        const std::lock_guard<std::mutex> lock (seenLock);

        for (std::size_t index = 0; index < count; ++index)
            into.emplace_back (reinterpret_cast<const char*> (datagrams[index].data), datagrams[index].size);
    }

    // Guards the three vectors below, which the engine's thread fills while the test's thread
    // reads them. The vector of instances is not covered, as the hooks don't touch it.
    std::mutex seenLock;
    std::vector<std::string> delivered;
    std::vector<std::string> deliveredAdm;
    std::vector<std::string> lines;
};

// GoogleTest makes a new fixture for each test, so each gets a folder, and with it a session, of
// its own. The ports are shared by all tests, though, so a test's engines must be gone before the
// next test opens them. They are locals of the test's body and therefore also go before the folder
// does.
class SessionEngineTest : public ::testing::Test
{
protected:
    std::unique_ptr<HostProcess> process() { return std::make_unique<HostProcess> (folder.text()); }

    /** Sends the same report until the process hears it: the hub learns of a
        member's sources a moment after the member sets them. */
    static bool reaches (HostProcess& process, const LoopbackSender& renderer, const std::string& report)
    {
        // The outer wait sends again on each pass, and the inner one gives the datagram 20 ms to
        // arrive. The report may thus be delivered more than once, which is why the tests of order
        // pick out their own payloads by prefix.
        return waitFor ([&] {
            renderer.send (reportPort, report);
            return waitFor ([&] { return process.hasSeen (report); }, milliseconds (20));
        });
    }

    /** Sends the same datagram to the ADM-OSC port until the process hears it
        there: the holder learns of a listener a moment after it listens. */
    static bool reachesOnAdmPort (HostProcess& process, const LoopbackSender& sender, const std::string& datagram,
                                  std::uint16_t port = admPort, milliseconds limit = milliseconds (3000))
    {
        // Resends after only 5 ms, sooner than reaches(), as the takeover test measures how soon a
        // new holder relays and a long pause here would be counted in.
        return waitFor ([&] {
            sender.send (port, datagram);
            return waitFor ([&] { return process.hasSeenOnAdmPort (datagram); }, milliseconds (5));
        },
                        limit);
    }

    /** The one of the processes that holds the ADM-OSC port, once each of the others has heard that it does. */
    static HostProcess* holderAmong (std::initializer_list<HostProcess*> processes)
    {
        // Written anew on each poll that finds a holder. The value returned belongs to the poll
        // that settled, since that one saw exactly one process in the held state.
        HostProcess* holder = nullptr;
        const auto settled = waitFor ([&] {
            std::size_t holders = 0, relayed = 0;

            for (auto* process : processes)
            {
                const auto state = process->admPortState();
                holders += state == AdmPortState::held ? 1 : 0;
                relayed += state == AdmPortState::relayed ? 1 : 0;

                if (state == AdmPortState::held)
                    holder = process;
            }

            // With three processes this asks for one holder and two that are relayed to, 1 + 2 ==
            // 3. A process still in another state, such as inUse or unused, or two holders during
            // a change, keeps the poll going. A process that listens on a different port must
            // therefore not be passed in.
            return holders == 1 && holders + relayed == processes.size();
        });

        return settled ? holder : nullptr;
    }

    std::optional<HubRecord> hubRecord()
    {
        std::string problem;
        // Reads the hub's file straight from the session's folder, past the engines, so tests can
        // compare what is on disk with what an engine says of itself. The result is empty when the
        // folder isn't found, the file can't be read or its text doesn't parse.
        const auto directory = SessionDirectory::find (ProcessIdentity::networkTag(), folder.text(), problem);
        const auto text = directory ? directory->readHub() : std::nullopt;
        return text ? HubRecord::fromText (*text) : std::nullopt;
    }

    TemporaryFolder folder;
};

// Builds a sender for a moment just to learn its address in the form a filter takes.
std::uint32_t loopbackAddress (int lastByte) { return LoopbackSender (lastByte).address(); }
} // namespace

TEST_F (SessionEngineTest, TheFirstProcessHoldsThePortAndEveryNewInstanceOfTheComputerTakesTheNextNumber)
{
    // Started first and alone, so it finds no session and becomes the hub. The two that follow
    // join as members, and the checks on roles depend on this order.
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
    // The first process holds 1 itself, yet gets 4 and not 2, so the numbers count over the whole
    // computer.
    EXPECT_EQ (first->addInstance(), 4);

    // Two processes creating instances at the same moment.
    std::vector<int> secondNumbers, thirdNumbers;
    // The new thread touches only the second process and this thread only the third, because
    // addInstance changes its list without a lock. The allocations themselves are what is meant to
    // collide.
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
    // Numbers 1 to 4 were given out above, so the 40 new ones should be 5 to 44. Forty different
    // numbers with these two ends leave no room for a gap.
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
    // 400 ms, two heartbeats, is time enough for the member to report its list without the
    // instance, but still less than the 600 ms of memberSilence. The number must stay taken
    // although it is confirmed and no published record names it; the hub, which has no instance
    // itself, would otherwise get 1.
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
    // The renderer sends from the address of LoopbackSender (1), so a filter for that of
    // LoopbackSender (9) refuses it, although both are on this computer. The hub receives the
    // datagrams for the others without accepting them for itself.
    hub->hear ({ loopbackAddress (9) });
    local->hear ({}, true);
    elsewhere->hear ({ 0x0900000a });

    // Waits until the hub knows the local process's sources. The reports that follow are sent once
    // each, so one sent too early would be missing from the count.
    ASSERT_TRUE (reaches (*local, renderer, "/cm/plugin/obj/pos/xyz/1"));

    for (int report = 0; report < 300; ++report)
        renderer.send (reportPort, "report " + std::to_string (report));

    ASSERT_TRUE (waitFor ([&] { return local->hasSeen ("report 299"); }));
    std::vector<std::string> inOrder;

    // The reports sent by reaches() are in the list as well, perhaps several times, and the prefix
    // keeps them out of the comparison.
    for (const auto& seen : local->seen())
        if (seen.rfind ("report ", 0) == 0)
            inOrder.push_back (seen);

    // Exactly 300 rules out a report that was lost as well as one delivered twice; the loop below
    // then checks the order.
    ASSERT_EQ (inOrder.size(), 300u);

    for (int report = 0; report < 300; ++report)
        EXPECT_EQ (inOrder[static_cast<std::size_t> (report)], "report " + std::to_string (report));

    EXPECT_TRUE (hub->seen().empty()) << "not from the hub's renderer";
    EXPECT_TRUE (elsewhere->seen().empty()) << "nor from the other's";

    // Noted before the local process stops, so the rise seen below comes after it. Until the hub
    // has dropped that process's sources the datagram still counts as wanted, which is why it is
    // sent until the counter moves.
    const auto strangers = hub->engine->getCounters().fromStrangers;
    local->engine->stop();
    ASSERT_TRUE (waitFor ([&] {
        renderer.send (reportPort, "nobody's");
        return hub->engine->getCounters().fromStrangers > strangers;
    }));
    EXPECT_TRUE (hub->seen().empty());
    EXPECT_TRUE (elsewhere->seen().empty());
}

TEST_F (SessionEngineTest, EveryProcessListeningOnAnAdmPortHearsWhatItsSourcesAcceptInTheOrderItCame)
{
    // Two listen for the controller on this computer, one for a controller
    // elsewhere; the hub has ADM-OSC off, and another listens on a port of its own.
    auto hub = process();
    auto first = process();
    auto second = process();
    auto elsewhere = process();
    auto own = process();
    const LoopbackSender controller (1);
    first->listenForAdm (admPort, { controller.address() });
    second->listenForAdm (admPort, {}, true);
    elsewhere->listenForAdm (admPort, { 0x0900000a });
    own->listenForAdm (otherAdmPort, {}, true);

    // Leaves out the hub, which doesn't listen, and the process on the other port, which holds
    // that one itself. With either of them in the list the states could never add up to one holder
    // and its listeners.
    auto* holder = holderAmong ({ first.get(), second.get(), elsewhere.get() });
    ASSERT_NE (holder, nullptr) << "one holds the port, the others hear that it does";
    EXPECT_EQ (holder, first.get()) << "the first to listen";
    EXPECT_EQ (own->admPortState(), AdmPortState::held) << "a port that no other listens on is its own";
    EXPECT_EQ (hub->admPortState(), AdmPortState::unused);
    // The second process doesn't hold the port, so its hearing this shows that the relay to it is
    // running before the 300 datagrams go out once each.
    ASSERT_TRUE (reachesOnAdmPort (*second, controller, "hello"));

    for (int datagram = 0; datagram < 300; ++datagram)
        controller.send (admPort, "adm " + std::to_string (datagram));

    for (auto* listener : { first.get(), second.get() })
    {
        // The last datagram is awaited first, since the two listeners are reached by different
        // ways, one directly and one through the relay, and need not finish together.
        ASSERT_TRUE (waitFor ([&] { return listener->hasSeenOnAdmPort ("adm 299"); }));
        std::vector<std::string> inOrder;

        for (const auto& seen : listener->seenOnAdmPort())
            if (seen.rfind ("adm ", 0) == 0)
                inOrder.push_back (seen);

        ASSERT_EQ (inOrder.size(), 300u);

        for (int datagram = 0; datagram < 300; ++datagram)
            EXPECT_EQ (inOrder[static_cast<std::size_t> (datagram)], "adm " + std::to_string (datagram));

        EXPECT_TRUE (listener->seen().empty()) << "nothing of it takes the renderer's way";
    }

    EXPECT_TRUE (elsewhere->seenOnAdmPort().empty()) << "not from its controller";
    EXPECT_TRUE (hub->seenOnAdmPort().empty()) << "it does not listen";
    // At least 300 and not exactly, because the greeting sent beforehand, possibly more than once,
    // was relayed too.
    EXPECT_GE (first->engine->getCounters().admRelayed, 300u);

    ASSERT_TRUE (reachesOnAdmPort (*own, controller, "own port", otherAdmPort));
    EXPECT_FALSE (first->hasSeenOnAdmPort ("own port"));
    EXPECT_FALSE (second->hasSeenOnAdmPort ("own port"));
}

TEST_F (SessionEngineTest, WhenTheHolderOfAnAdmPortLetsItGoAnotherThatListensThereTakesItOver)
{
    enum class Way
    {
        leaves,
        switchesOff,
        changesPort
    };

    struct Case
    {
        const char* what;
        bool hubListensFirst;
        Way way;
    };
    // The cases cover a hub and a member as holder. When the hub itself leaves, the role of hub
    // and the ADM-OSC port have to find a new owner at the same time.
    const Case cases[] {
        // clang-format off
        { "a member that holds it leaves",       false, Way::leaves },
        { "the hub that holds it leaves",        true,  Way::leaves },
        { "the holder switches ADM-OSC off",     false, Way::switchesOff },
        { "the holder listens on another port",  true,  Way::changesPort },
        // clang-format on
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto hub = process();
        auto member = process();
        auto other = process();
        const LoopbackSender controller (1);
        // The one that is to hold the port, with the other of the pair after it. If
        // hubListensFirst is true, first is the hub and second the member; the third process
        // listens last in any case.
        auto* first = c.hubListensFirst ? hub.get() : member.get();
        auto* second = c.hubListensFirst ? member.get() : hub.get();

        for (auto* listener : { first, second, other.get() })
            listener->listenForAdm (admPort, {}, true);

        ASSERT_EQ (holderAmong ({ hub.get(), member.get(), other.get() }), first);
        // Both of those that don't hold the port must hear through the relay before the holder
        // lets go, so that what is tested later is a change and not a first start.
        ASSERT_TRUE (reachesOnAdmPort (*second, controller, "before"));
        ASSERT_TRUE (reachesOnAdmPort (*other, controller, "before"));
        // Taken before the holder acts, so the limit of one second below covers the letting go,
        // the takeover and the first datagram relayed.
        const auto letGo = std::chrono::steady_clock::now();

        switch (c.way)
        {
            case Way::leaves: first->engine->stop(); break;
            // The engine keeps running and stays in the session; just its ADM-OSC input ends. This
            // differs from stop(), which takes the whole process out.
            case Way::switchesOff: first->listenForAdm (0, {}); break;
            case Way::changesPort: first->listenForAdm (otherAdmPort, {}, true); break;
        }

        auto* next = holderAmong ({ second, other.get() });
        ASSERT_NE (next, nullptr);
        // The listener that did not win the port. Checking this one and not the new holder proves
        // that the relay works again, as the holder would hear the datagram without any relay.
        auto* relayedTo = next == second ? other.get() : second;
        ASSERT_TRUE (reachesOnAdmPort (*relayedTo, controller, "after", admPort, milliseconds (1000))) << "the new holder relays";
        EXPECT_LT (std::chrono::steady_clock::now() - letGo, milliseconds (1000));
        EXPECT_TRUE (next->logged ("this process took over ADM-OSC's port 14002, for "));

        if (c.way == Way::changesPort)
        {
            EXPECT_EQ (first->admPortState(), AdmPortState::held);
            EXPECT_TRUE (reachesOnAdmPort (*first, controller, "its own", otherAdmPort));
        }

        // In these two cases the old holder still runs but no longer listens on the first port, so
        // a datagram relayed to it would show up here.
        if (c.way != Way::leaves)
        {
            EXPECT_FALSE (first->hasSeenOnAdmPort ("after"));
        }
    }
}

TEST_F (SessionEngineTest, AnAdmPortThatAnotherProgramHoldsIsInUseUntilItIsFree)
{
    // A plain socket plays the other program. It must be open before the processes listen, so that
    // their first attempt at the port fails.
    auto program = SessionSocket::openOnAnyInterface (admPort, 4096);
    ASSERT_TRUE (program);
    auto hub = process();
    auto member = process();
    const LoopbackSender controller (1);
    hub->listenForAdm (admPort, {}, true);
    member->listenForAdm (admPort, {}, true);

    // Read without waiting: setAdmInput has tried the port by the time it returns. The log lines
    // below are given time, as they may follow later.
    EXPECT_EQ (hub->admPortState(), AdmPortState::inUse) << "said at once";
    EXPECT_EQ (member->admPortState(), AdmPortState::inUse);
    for (auto* listener : { hub.get(), member.get() })
        EXPECT_TRUE (waitFor ([&] { return listener->logged ("ADM-OSC's port 14002 is in use by another program"); }));

    program.reset();
    // Closing the socket lets either process get the port first, so the test accepts whichever it
    // is and asks that one for the log line.
    auto* holder = holderAmong ({ hub.get(), member.get() });
    ASSERT_NE (holder, nullptr);
    EXPECT_TRUE (holder->logged ("ADM-OSC's port 14002 is free again"));
    EXPECT_TRUE (reachesOnAdmPort (*hub, controller, "heard"));
    EXPECT_TRUE (reachesOnAdmPort (*member, controller, "heard"));
}

TEST_F (SessionEngineTest, EachProcessSeesTheOthersInstancesAndTheirTimeSinceAReport)
{
    auto first = process();
    auto second = process();
    // Noted before the first process publishes, so the comparison further down shows that a change
    // at a peer moves this process's revision.
    const auto revision = second->engine->getRevision();

    InstanceRecord vocals;
    vocals.objectNumber = 7;
    vocals.trackName = "Vocals";
    vocals.millisecondsSinceReport = 100;
    // Published directly and not through addInstance, which would set oscOn and pick the number.
    // Here OSC stays off, and the record must appear among the peers without its object counting
    // as driven.
    first->engine->publish ({ vocals });

    ASSERT_TRUE (waitFor ([&] { return second->engine->readPeers().size() == 1; }));
    const auto peers = second->engine->readPeers();
    EXPECT_EQ (peers[0].record.trackName, "Vocals");
    EXPECT_EQ (peers[0].process, first->engine->getToken());
    // At least 100, not equal to it, as the time may have grown on its way to the other process.
    EXPECT_GE (peers[0].record.millisecondsSinceReport, 100);
    EXPECT_NE (second->engine->getRevision(), revision);
    EXPECT_TRUE (second->engine->readDrivenObjects().empty()) << "its osc is off";

    InstanceRecord drums;
    drums.objectNumber = 3;
    drums.oscOn = true;
    // The same record twice: the peers list both, while the driven objects name 3 just once. With
    // the first process's own Vocals that makes three instances, and Vocals is missing from the
    // driven ones because its OSC is off.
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
    // The order of these calls gives 1 to the second process, 2 to the third and 3 to the hub. The
    // hub holds the highest, so its leaving lowers the highest number in use to 2.
    second->addInstance();
    third->addInstance();
    hub->addInstance();
    second->hear ({ renderer.address() });
    // Both members take the renderer's reports, because either of them may become the hub and the
    // other must then hear through it.
    third->hear ({ renderer.address() });
    ASSERT_TRUE (reaches (*third, renderer, "before"));
    const auto epoch = hubRecord()->epoch;

    const auto left = std::chrono::steady_clock::now();
    hub->engine->stop();
    hub.reset();

    // Which of the two wins is open, so the test waits for either and sorts out afterwards which
    // one is the hub and which the member.
    ASSERT_TRUE (waitFor ([&] { return second->engine->holdsReportPort() || third->engine->holdsReportPort(); }, milliseconds (1000)));
    const auto tookOver = std::chrono::steady_clock::now() - left;
    auto& newHub = second->engine->getRole() == Role::hub ? *second : *third;
    auto& member = &newHub == second.get() ? *third : *second;
    EXPECT_EQ (member.engine->getRole(), Role::member);
    // It says so once it holds the port.
    EXPECT_TRUE (waitFor ([&] { return newHub.speaks.load(); }, milliseconds (1000))) << "the new hub announces this host";
    // Three processes less the one that left and the new hub itself leave one other.
    EXPECT_TRUE (newHub.logged ("took over port 5342 and the announcement of this host, for 1 other host process"));
    EXPECT_LT (tookOver, milliseconds (1000));
    EXPECT_EQ (hubRecord()->token, newHub.engine->getToken());
    // One change of hub raises the epoch by one; a larger step would mean that the role changed
    // hands more than once.
    EXPECT_EQ (hubRecord()->epoch, epoch + 1);

    ASSERT_TRUE (reaches (member, renderer, "after")) << "the new hub relays";
    EXPECT_TRUE (newHub.hasSeen ("after"));
    // The one peer left is the new hub's instance. This has to be seen before a number is asked
    // for, or the leaver's 3 could still count as taken and the answer would be 4.
    ASSERT_TRUE (waitFor ([&] { return member.engine->readPeers().size() == 1; })) << "the one that left is gone";
    EXPECT_EQ (member.addInstance(), 3) << "the numbers go on above those in use, the leaver's 3 no longer among them";
}

TEST_F (SessionEngineTest, WhatTheOtherComputersDriveReachesEveryProcessFromTheHubAlone)
{
    auto hub = process();
    auto first = process();
    auto second = process();
    ComputerRecord stage { "stage", "10.0.0.7", {} };
    stage.session.revision = 40;
    stage.session.setDriven (9, true);
    const auto revision = first->engine->getRevision();

    hub->engine->setOtherComputers ({ stage });
    // Compares whole records, so the name, the address and the driven objects must all have
    // reached the member.
    ASSERT_TRUE (waitFor ([&] { return first->engine->readOtherComputers() == std::vector<ComputerRecord> { stage }; }));
    ASSERT_TRUE (waitFor ([&] { return second->engine->readOtherComputers() == std::vector<ComputerRecord> { stage }; }));
    EXPECT_NE (first->engine->getRevision(), revision) << "an editor reads the session again";

    // Only the process that hears the other computers tells of them.
    first->engine->setOtherComputers ({});
    // Gives a wrongly accepted empty list two heartbeats to spread. Checking at once would pass
    // even if the member's word were about to replace the hub's.
    std::this_thread::sleep_for (quickTiming().heartbeat * 2);
    EXPECT_EQ (first->engine->readOtherComputers().size(), 1u);
    EXPECT_EQ (hub->engine->readOtherComputers().size(), 1u);

    // A later process hears of them too.
    auto late = process();
    ASSERT_TRUE (waitFor ([&] { return late->engine->readOtherComputers().size() == 1; }));

    // The one that takes over tells only what it hears itself.
    hub->engine->stop();
    hub.reset();
    ASSERT_TRUE (waitFor ([&] { return first->engine->speaksForComputer() || second->engine->speaksForComputer() || late->engine->speaksForComputer(); }));
    // Nothing has been told to the new hub yet, so the old hub's list has to vanish everywhere and
    // not live on in the members' copies.
    ASSERT_TRUE (waitFor ([&] {
        return first->engine->readOtherComputers().empty() && second->engine->readOtherComputers().empty()
            && late->engine->readOtherComputers().empty();
    }));
    auto& newHub = first->engine->speaksForComputer() ? *first : second->engine->speaksForComputer() ? *second
                                                                                                     : *late;
    newHub.engine->setOtherComputers ({ stage, ComputerRecord { "edit", "10.0.0.8", {} } });
    // One of the three is the hub, so at least one of the two asked here is a member that can know
    // the list only from it.
    EXPECT_TRUE (waitFor ([&] { return first->engine->readOtherComputers().size() == 2 && late->engine->readOtherComputers().size() == 2; }));
}

TEST_F (SessionEngineTest, AMemberThatLeavesIsForgottenAtOnceAndOneThatFellSilentSoon)
{
    auto hub = process();
    auto leaving = process();
    leaving->addInstance();
    ASSERT_TRUE (waitFor ([&] { return hub->engine->readPeers().size() == 1; }));

    leaving->engine->stop();
    // 100 ms is shorter than one heartbeat and far below the 600 ms of memberSilence, so the
    // instance disappears because the process said it was leaving, not because it was missed.
    EXPECT_TRUE (waitFor ([&] { return hub->engine->readPeers().empty(); }, milliseconds (100)));
    EXPECT_EQ (hub->addInstance(), 1) << "its number is free again";
}

TEST_F (SessionEngineTest, AStrangerOnThisComputerCanMakeNoProcessApplyAnything)
{
    auto hub = process();
    auto member = process();
    // Both senders use the same address, so the sources' filter can't tell them apart. What is
    // refused below has to be refused for other reasons than where it comes from.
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
    // One bit is enough to make it a different key, so the tag made with it doesn't match the
    // session's.
    ownKey[0] ^= 1;
    // ~0ull >> 1 is the largest signed 64-bit value, far beyond any count a real sender reaches in
    // a test, so the message can't be turned down merely for being an old one.
    SessionMessage::finishRelay (relay, { SessionMessage::Type::relay, record->token, ~0ull >> 1 }, ownKey);
    auto signedRelay = relay;
    SessionMessage::finishRelay (signedRelay, { SessionMessage::Type::relay, record->token, ~0ull >> 1 }, record->key);

    // The same for the ADM-OSC port both listen on, as if it held the port.
    member->listenForAdm (admPort, {}, true);
    hub->listenForAdm (admPort, {}, true);
    std::vector<std::uint8_t> admRelay;
    SessionMessage::beginAdmRelay (admRelay, admPort);
    SessionMessage::addRelayed (admRelay, { report, sizeof (report), renderer.address() });
    // Names the hub as its sender and carries the session's key, so the port it is sent from is
    // what gives it away. It goes to the hub as well, which never sent it.
    SessionMessage::finishRelay (admRelay, { SessionMessage::Type::admRelay, hub->engine->getToken(), ~0ull >> 1 }, record->key);

    for (int round = 0; round < 50; ++round)
    {
        stranger.send (member->engine->getSessionPort(), "/cm/plugin/obj/pos/xyz/1");
        stranger.send (member->engine->getSessionPort(), relay.data(), relay.size());
        stranger.send (member->engine->getSessionPort(), signedRelay.data(), signedRelay.size());
        stranger.send (member->engine->getSessionPort(), SessionMessage::hubHint.data(), SessionMessage::hubHint.size());
        stranger.send (hub->engine->getSessionPort(), relay.data(), relay.size());
        stranger.send (member->engine->getSessionPort(), admRelay.data(), admRelay.size());
        stranger.send (hub->engine->getSessionPort(), admRelay.data(), admRelay.size());
    }

    // In 50 rounds the member gets 200 datagrams besides the hints: a bare report, two relays and
    // an ADM-OSC relay per round. Asking for 150 refusals leaves room for some that don't arrive.
    ASSERT_TRUE (waitFor ([&] { return member->engine->getCounters().refused >= refused + 150; }));
    // The real relay must still get through afterwards, so none of the stranger's messages has put
    // the member off its hub.
    ASSERT_TRUE (reaches (*member, renderer, "still from the renderer"));
    EXPECT_FALSE (member->hasSeen ("stranger"));
    EXPECT_FALSE (hub->hasSeen ("stranger"));
    ASSERT_TRUE (reachesOnAdmPort (*member, renderer, "on the ADM-OSC port"));
    EXPECT_FALSE (member->hasSeenOnAdmPort ("stranger"));
    EXPECT_FALSE (hub->hasSeenOnAdmPort ("stranger"));
    EXPECT_EQ (member->engine->getRole(), Role::member) << "the hints only made it read the hub's file";
    EXPECT_EQ (hubRecord()->token, hub->engine->getToken());
}

TEST_F (SessionEngineTest, WithoutAFolderOfItsOwnAProcessWorksAlone)
{
    // A file where the folder would be made: no session can meet there.
    const auto blocked = folder.text() + "/blocked";
    // The stream is a temporary and closes at the end of this statement, so the file is there when
    // the engine tries to use the path as a folder.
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

    // Declared after the vectors and the lock that the hooks refer to, so it is destroyed before
    // them, and no hook can run on something already gone.
    SessionEngine alone (settings, hooks);
    alone.start();
    EXPECT_EQ (alone.getRole(), Role::alone);
    EXPECT_TRUE (alone.holdsReportPort());
    ASSERT_EQ (lines.size(), 1u);
    EXPECT_NE (lines[0].find ("receives the renderer's reports on its own"), std::string::npos) << lines[0];

    SourceFilter sources;
    sources.acceptLoopback();
    alone.setSources (sources);
    // With no session to ask, the number is simply one above the highest the caller names, 4 + 1.
    EXPECT_EQ (alone.allocateObjectNumber (4).number, 5);

    const LoopbackSender renderer (1);
    EXPECT_TRUE (waitFor ([&] {
        renderer.send (reportPort, "heard");
        const std::lock_guard<std::mutex> guard (lock);
        return ! delivered.empty();
    }));

    alone.setAdmInput (admPort, sources);
    EXPECT_EQ (alone.getAdmPortState(), SessionEngine::AdmPortState::held) << "it holds its ADM-OSC port itself";
}

TEST_F (SessionEngineTest, APortThatAnotherProgramHoldsIsTakenOnceItIsFree)
{
    // Opened before the hub starts. The process still becomes the hub, because that role depends
    // on the session's folder and not on getting the report port.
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
    // The member learns from the hub that the port is now held, so this can become true a moment
    // after the line above.
    EXPECT_TRUE (waitFor ([&] { return member->engine->isReportPortHeld(); }));
    EXPECT_TRUE (hub->logged ("port 5342 is free again"));
}
