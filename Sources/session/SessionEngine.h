#pragma once

#include "session/AdmInput.h"
#include "session/HubRecord.h"
#include "session/InstanceRecord.h"
#include "session/RateBudget.h"
#include "session/ReportBatch.h"
#include "session/SessionDirectory.h"
#include "session/SessionMessage.h"
#include "session/SessionRegistry.h"
#include "session/SessionSocket.h"
#include "session/SourceFilter.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace cmachine
{
/** One host process's part in the session of every host process of this
    computer (and network namespace), in plain C++ with a thin platform layer.

    One process of the computer, the hub, holds the session's lock
    (SessionDirectory), the renderer's report port and the registry of every
    process's instances. It reads each datagram that reaches the report port
    and hands it to its own process and, over loopback, to every other
    process whose sources (SourceFilter) accept the datagram's sender: each
    process hears its own renderer, in the order the renderer sent, whoever
    holds the port. It numbers every new instance of the computer, and sends
    the registry to every process whenever it changes and once a second.

    Each port of ADM-OSC input in use on the computer is held, likewise, by
    one process that listens on it (whichever opened it first), which relays
    what arrives there to the others that listen on it, each what its own
    ADM-OSC sources accept; the others try the port every 0.4 s, so that one
    of them takes it over when its holder ends or lets it go. A process
    whose port no other listens on holds its own.

    The others, members, publish their instances to the hub and keep a copy
    of its registry. Each of them tries the lock every 0.4 s: when
    the hub ends, or crashes, the first to get it takes over the report port
    and the registry, writes where it listens and a new key into the
    session's folder and hints the others to read it, and says so in one log
    line; the others follow within the second.

    Every message between the processes is signed with the key that only
    this user's processes can read (SipHash, SessionMessage), comes from
    127.0.0.1, has a sequence number above the sender's last, and is bounded
    in size and, per sender, in count per second. Nothing in it can make a
    process apply what it would not apply from the renderer itself: relayed
    datagrams still pass the process's own checks of their sender.

    A process with no private folder for the session, or no loopback,
    works alone: it holds the report port itself if it can.

    The session thread ("cm session") does all the sending and receiving;
    the other calls, from any thread, leave their work for it and wake it. */
class SessionEngine
{
public:
    using Clock = std::chrono::steady_clock;
    using Milliseconds = std::chrono::milliseconds;

    struct Timing
    {
        Milliseconds lockAttempt { 400 };    ///< a member's tries at the lock
        Milliseconds heartbeat { 1000 };     ///< the least each side says
        Milliseconds memberSilence { 3000 }; ///< a member this silent has left
        Milliseconds publishInterval { 50 }; ///< the least between two messages of instances
        Milliseconds allocationWait { 500 }; ///< the longest a new instance waits for its number
        Milliseconds allocationRetry { 100 };
        Milliseconds reportPortRetry { 1000 };
        Milliseconds joinWait { 300 }; ///< the longest start() waits to hear the hub
    };

    struct Settings
    {
        std::uint16_t reportPort = 5342;
        std::string folderBase; ///< the session's folder is looked for here instead (tests)
        Timing timing;
    };

    using Delivery = std::function<void (const RelayedDatagram* datagrams, std::size_t count)>;

    struct Hooks
    {
        /** Datagrams from the report port for this process, in the order they
            came; on the session thread, with no lock of the engine held. */
        Delivery deliver;

        /** Datagrams from this process's ADM-OSC input port that its sources
            accept, in the order they came, whichever process holds the port;
            on the session thread, with no lock of the engine held. */
        Delivery deliverAdm;

        /** One line for the log; any thread. */
        std::function<void (const std::string& line)> log;

        /** This process now speaks for the computer on the network (it is the
            hub, or works alone: it announces this host), or no longer does;
            on the session thread or in start() and stop(), no lock held. */
        std::function<void (bool speaksForComputer)> speakingChanged;

        /** A host on the network asked the process that speaks for the
            computer for the plug-in: look for the renderer again. On the
            session thread, no lock held. */
        std::function<void()> askedFor;
    };

    enum class Role
    {
        stopped,
        alone,
        hub,
        member
    };

    SessionEngine (Settings settings, Hooks hooks);
    ~SessionEngine();

    SessionEngine (const SessionEngine&) = delete;
    SessionEngine& operator= (const SessionEngine&) = delete;

    /** Joins the computer's session, or starts it: takes the lock or finds the
        hub, and waits at most joinWait to hear the hub's registry. */
    void start();

    /** Leaves the session: a hub lets the lock and the port go and tells the
        others, who take over at once; a member tells the hub. */
    void stop();

    Role getRole() const noexcept { return role.load(); }

    /** Whether this process has the report port open. */
    bool holdsReportPort() const noexcept { return portOpen.load(); }

    /** Whether the session's hub (this process or another) has it open. */
    bool isReportPortHeld() const noexcept;

    struct Allocation
    {
        int number = 0;
        std::uint32_t index = 0;
    };

    /** A number for a new instance: one above the highest in use on the
        computer, given that this process's highest is localHighest. Waits at
        most allocationWait for a hub that does not answer, then numbers from
        what this process last heard. Confirm it once the instance holds it. */
    Allocation allocateObjectNumber (int localHighest);

    /** The instance that took the allocation's number is among those published from now on. */
    void confirmAllocation (std::uint32_t index);

    /** This process's instances now, in the order they came. */
    void publish (std::vector<InstanceRecord> instances);

    /** Whom this process takes the renderer's reports from. */
    void setSources (const SourceFilter& sources);

    /** Tries to open the report port now, when this process should hold it. */
    void reopenReportPort();

    /** This process's ADM-OSC input: the port it listens on (0 while
        ADM-OSC is off) and whom it takes datagrams from. A port that no
        process holds is opened here and now, when it can be; one that
        another holds is relayed here by it. Any thread. */
    void setAdmInput (std::uint16_t port, const SourceFilter& sources);

    enum class AdmPortState
    {
        unused,  ///< no ADM-OSC input
        held,    ///< this process holds the port
        relayed, ///< another process of the session holds it and relays it here
        inUse    ///< a program that is not of the session holds it: nothing arrives
    };

    AdmPortState getAdmPortState() const;

    /** A host asked this process, which speaks for the computer, for the
        plug-in: the others hear of it (askedFor), at most once a second. */
    void passOnQuestion();

    /** The instances of the other processes of the session, each one's time
        since a report as of now. */
    std::vector<PeerInstance> readPeers() const;

    /** Every instance of the computer's session as the registry holds it,
        this process's among them. */
    std::vector<PeerInstance> readAllInstances() const;

    /** The object numbers that the computer drives: those of its instances
        whose "osc on" is on, ascending, each once. */
    std::vector<int> readDrivenObjects() const;

    /** What the other computers' plug-in hosts announce, as the process
        that speaks for this computer heard it: that process sets it, and
        sends it to the others with the registry, whenever it changes and
        once a second; they keep what it last told them (there a call
        changes nothing). A process that takes over starts with none, until
        it has heard them itself. */
    void setOtherComputers (std::vector<ComputerRecord> computers);
    std::vector<ComputerRecord> readOtherComputers() const;

    /** Whether this process speaks for the computer on the network: it is
        the hub, or works alone. */
    bool speaksForComputer() const noexcept;

    /** Changes whenever what readPeers(), readAllInstances(),
        readDrivenObjects() and readOtherComputers() hold changes, the times
        since a report aside. */
    std::uint64_t getRevision() const noexcept { return revision.load(); }

    std::uint64_t getToken() const noexcept { return token; }

    /** The loopback port this process's session messages arrive on; 0 when it has none. */
    std::uint16_t getSessionPort() const noexcept { return sessionSocket ? sessionSocket->port() : 0; }

    struct Counters
    {
        std::uint64_t relayed = 0;          ///< datagrams handed on to other processes
        std::uint64_t fromStrangers = 0;    ///< datagrams on the report port that no process takes
        std::uint64_t refused = 0;          ///< session datagrams not signed, whole and new
        std::uint64_t overBudget = 0;       ///< dropped because a sender used up its second's budget
        std::uint64_t admRelayed = 0;       ///< ADM-OSC datagrams handed on to other processes
        std::uint64_t admFromStrangers = 0; ///< datagrams on the ADM-OSC port this process holds that no process takes
    };

    Counters getCounters() const noexcept;

    /** What a member may send the hub each second, whatever it is. */
    static constexpr std::uint32_t messagesPerMemberPerSecond = 400;
    /** The datagrams of one port that one process relays to another each
        second, and that a process takes from another. */
    static constexpr std::uint32_t relayedPerMemberPerSecond = 20000;
    /** Datagrams from ports the hub does not know that it reads each second. */
    static constexpr std::uint32_t newcomersPerSecond = 200;
    /** The least time between two questions passed on to the others. */
    static constexpr std::chrono::seconds questionInterval { 1 };
    /** Hints to read the hub's file again that a process follows each second. */
    static constexpr std::uint32_t hintsPerSecond = 10;
    static constexpr int receiveBufferBytes = 4 * 1024 * 1024;

private:
    struct Request
    {
        int localHighest = 0;
        bool answered = false;
        int number = 0;
        Clock::time_point nextSend {};
    };

    struct RelayState
    {
        std::uint16_t port = 0;
        SourceFilter sources;
        std::vector<std::uint8_t> pack;
        RateBudget budget { relayedPerMemberPerSecond };
    };

    /** A port that this process holds for the session (the report port, an
        ADM-OSC input port): what arrives there goes to this process's inbox
        and, relayed, to the other processes that listen there, each what its
        sources accept. The session thread's. */
    struct HeldPort
    {
        HeldPort (SessionMessage::Type type, std::size_t largest) : relayType (type), largestRelayed (largest) {}

        const SessionMessage::Type relayType;
        const std::size_t largestRelayed;
        std::uint16_t number = 0;
        std::optional<SessionSocket> socket;
        SourceFilter ownSources;
        std::unordered_map<std::uint64_t, RelayState> relays; // by the process's token
        std::atomic<std::uint64_t> relayed { 0 }, strangers { 0 };
    };

    void run();
    void log (const std::string& line) const;
    void wake() const;
    int untilNextTimer (Clock::time_point now);
    void runTimers (Clock::time_point now);

    // Roles.
    bool becomeHub (Clock::time_point now, bool takingOver);
    void becomeAlone (const std::string& reason, Clock::time_point now);
    void joinOrStart (Clock::time_point now);
    void waitForRegistry();
    void forget (std::uint64_t sender);
    void sleepUntilWoken (int timeoutMs);
    bool followHubFile (Clock::time_point now);
    void tryTakeOver (Clock::time_point now);
    void openReportPort (Clock::time_point now);
    void setPortOpen (bool open);

    // Sending.
    SessionMessage::Header headerFor (SessionMessage::Type type) noexcept;
    void sendTo (std::uint16_t port);
    void sendAllocated (std::uint16_t port, std::uint32_t index, int number);
    SessionMessage::Entries localEntries (Clock::time_point now) const;
    std::uint32_t oldestPending() const noexcept;
    void sendEntries (Clock::time_point now);
    void sendRequests (Clock::time_point now);
    void broadcastRegistry (Clock::time_point now);
    void replaceOtherComputers (std::vector<ComputerRecord> computers);
    void hintEveryone();
    void sendQuestion (Clock::time_point now);
    void sendLeaving();

    // This process's own part, told to the session.
    void shareLocalChange (bool changed, Clock::time_point now);
    bool updateRegistry (std::uint64_t process, std::uint16_t port, const SessionMessage::Entries& entries, Clock::time_point now);
    bool holdsAdmPort() const noexcept;

    // The ADM-OSC input port.
    void offerAdmSocket (std::uint16_t port);
    void serveAdmInput (Clock::time_point now);
    void tryAdmPort (Clock::time_point now);
    void closeAdmPort();
    std::size_t othersListeningOnAdmPort() const;

    // Receiving.
    void readReports (Clock::time_point now);
    void readAdmInput (Clock::time_point now);
    void refreshReportRelays();
    void refreshAdmRelays();
    void readHeld (HeldPort& held, const Delivery& deliver, Clock::time_point now);
    void route (HeldPort& held, const RelayedDatagram& datagram, const Delivery& deliver, Clock::time_point now);
    void handOverLocal (const Delivery& deliver);
    void beginPack (const HeldPort& held, std::vector<std::uint8_t>& pack);
    void flushRelay (HeldPort& held, RelayState& state);
    void flushRelays (HeldPort& held);
    void readSessionMessages (Clock::time_point now);
    bool admits (const SessionSocket::Received& received, Clock::time_point now);
    bool isSessionPort (std::uint16_t port) const;
    bool isRegisteredAt (std::uint64_t process, std::uint16_t port) const;
    void handleAtHub (std::uint16_t port, Clock::time_point now);
    void handleAtMember (std::uint16_t port, Clock::time_point now);
    void hearAdmRelay (std::uint64_t sender, Clock::time_point now);
    bool isNewSequence (std::uint64_t sender, std::uint64_t sequence);
    void noteRegistryChanged();

    const Settings settings;
    const Hooks hooks;
    const std::uint64_t token;
    const std::uint32_t processId;

    std::atomic<Role> role { Role::stopped };
    std::atomic<bool> portOpen { false };
    std::atomic<bool> hubHoldsPort { false };
    std::atomic<bool> stopping { false };
    std::atomic<std::uint64_t> revision { 0 };
    std::thread thread;

    std::optional<SessionDirectory> directory;
    std::optional<SessionSocket> sessionSocket;

    // Guarded by stateLock: what other threads leave for the session thread and read of it.
    mutable std::mutex stateLock;
    std::condition_variable answered;
    SessionRegistry registry;
    std::vector<InstanceRecord> localInstances;
    Clock::time_point localRecordedAt {};
    std::uint32_t publishedOldestPending = 1;
    bool localDirty = true;
    SourceFilter localSources;
    bool registryDirty = false;
    std::vector<ComputerRecord> otherComputers;
    std::uint64_t otherComputersChanges = 0;
    bool otherComputersDirty = false;
    bool reopenRequested = false;
    bool questionPending = false;
    bool heardRegistry = false;
    std::uint32_t nextAllocationIndex = 1;
    std::set<std::uint32_t> pendingAllocations;
    std::map<std::uint32_t, Request> requests;
    AdmInput localAdm;                             // its port and sources; whether it holds the port is holdsAdmPort()'s to say
    std::uint16_t heldAdmPort = 0;                 // the port of the session thread's ADM-OSC socket
    std::optional<SessionSocket> offeredAdmSocket; // opened by setAdmInput() for the session thread
    bool admInputChanged = false;

    std::atomic<std::uint64_t> refusedCount { 0 }, overBudgetCount { 0 };

    // The session thread's own (and start()'s and stop()'s, when it does not run).
    HeldPort reports { SessionMessage::Type::relay, SessionMessage::maxRelayedBytes };
    HeldPort admPort { SessionMessage::Type::admRelay, SessionMessage::maxAdmRelayedBytes };
    std::uint16_t servedAdmPort = 0; // the ADM-OSC port this process listened on as of its last look
    std::uint64_t admInputsSeen = 0; // the registry's inputs revision as of that look
    std::optional<HubRecord> hub;
    SipHash::Key key {};
    std::uint64_t sequence = 0;
    std::unordered_map<std::uint64_t, std::uint64_t> lastSequences;
    std::unordered_map<std::uint64_t, RateBudget> memberBudgets;
    std::unordered_map<std::uint64_t, RateBudget> relayBudgets; // ADM-OSC relays taken, by their sender
    ReportBatch localBatch;
    std::vector<std::uint8_t> receiveBuffer;
    std::vector<std::uint8_t> sendBuffer;
    SessionMessage::Decoded decoded;
    RateBudget newcomers { newcomersPerSecond };
    RateBudget hints { hintsPerSecond };
    Clock::time_point nextLockAttempt {}, fastLockUntil {}, lastEntriesSent {}, lastHeardFromHub {}, lastBroadcast {},
        nextExpiry {}, nextPortAttempt {}, heldSince {}, lastQuestionSent {}, nextAdmAttempt {};
    bool portTakenSaid = false;
    int admAttemptsFailed = 0;
    bool admInUseSaid = false;
};
} // namespace cmachine
