/*
 * Joins the host processes of one computer into a session: whoever gets the directory's lock
 * becomes the hub, opens the report port and relays its datagrams, and the rest are members that
 * send the hub their instances. One thread runs timers and reads the sockets, while public calls
 * change state under stateLock and wake it. The registry is the hub's own record and a member's
 * copy of it, so a member that takes over carries on from what it last heard. Without a usable
 * folder or session socket, a process works alone.
 */
#include "session/SessionEngine.h"

#include "discovery/ThreadName.h"
#include "session/ProcessIdentity.h"

#include <algorithm>
#include <utility>

namespace cmachine
{
namespace
{
using Type = SessionMessage::Type;

constexpr std::size_t receiveCapacity = 65536;
// Limits for one turn of the loop, so that a busy socket cannot keep it from its timers and the
// other sockets. What is left stays readable for the next turn.
constexpr int reportsPerWake = 1024;
constexpr int messagesPerWake = 256;
// After the hub says it leaves, the lock is tried this often for a while.
constexpr auto fastLockPeriod = std::chrono::milliseconds (20);
// At one try each 20 ms this makes about 25 quick tries before a member goes back to the slower
// timing.lockAttempt.
constexpr auto fastLockSpan = std::chrono::milliseconds (500);
// A port that the previous holder's socket may still hold for a moment.
constexpr auto takeOverPortRetry = std::chrono::milliseconds (50);
constexpr auto joinStep = std::chrono::milliseconds (20);
constexpr std::uint8_t wakeByte = 0;

/** Rounded up: a wait cut short of its timer would wake only to wait again. */
int millisecondsUntil (SessionEngine::Clock::time_point when, SessionEngine::Clock::time_point now)
{
    // With 1.2 ms left the wait is 2 ms; a time already past gives 0 rather than a negative
    // timeout.
    return static_cast<int> (std::max<std::int64_t> (0, std::chrono::ceil<std::chrono::milliseconds> (when - now).count()));
}

std::string portText (std::uint16_t port) { return "port " + std::to_string (port); }
} // namespace

//==============================================================================
SessionEngine::SessionEngine (Settings settingsToUse, Hooks hooksToUse)
    : settings (std::move (settingsToUse)),
      hooks (std::move (hooksToUse)),
      token (ProcessIdentity::newToken()),
      processId (ProcessIdentity::processId())
{
    receiveBuffer.resize (receiveCapacity);
    sendBuffer.reserve (SessionMessage::maxSize);
}

SessionEngine::~SessionEngine() { stop(); }

// Settles the role on the caller's thread and only then starts the loop. A member may hold the
// caller up twice for joinWait: once in joinOrStart until a hub file shows up, once in
// waitForRegistry until the hub has answered.
void SessionEngine::start()
{
    if (role.load() != Role::stopped)
        return;

    stopping = false;
    const auto now = Clock::now();
    std::string problem;
    auto found = SessionDirectory::find (ProcessIdentity::networkTag(), settings.folderBase, problem);
    // Opened even when no folder was found, because a process on its own still uses this socket to
    // wake its loop.
    sessionSocket = SessionSocket::openLoopback (receiveBufferBytes);

    if (! found)
    {
        becomeAlone (problem, now);
    }
    else if (! sessionSocket)
    {
        becomeAlone ("no loopback to meet the other host processes of this computer on", now);
    }
    else
    {
        directory = std::move (found);
        joinOrStart (now);
    }

    thread = std::thread ([this] { run(); });

    if (role.load() == Role::member)
        waitForRegistry();
}

// Each round tries the lock first and the hub's file second. When the deadline passes without
// either, the process becomes a member all the same, with no hub known yet; tryTakeOver goes on
// looking for both.
void SessionEngine::joinOrStart (Clock::time_point now)
{
    // The lock's holder writes its file right after taking the lock: a file
    // that is not there yet comes within moments.
    const auto deadline = now + settings.timing.joinWait;

    for (;;)
    {
        if (directory->tryLock())
        {
            if (! becomeHub (Clock::now(), false))
                becomeAlone ("the session's folder " + directory->path() + " cannot be written", Clock::now());

            return;
        }

        if (followHubFile (Clock::now()) || Clock::now() >= deadline)
            break;

        std::this_thread::sleep_for (joinStep);
    }

    role = Role::member;
    nextLockAttempt = Clock::now() + settings.timing.lockAttempt;
}

// The first registry message sets heardRegistry and ends the wait. Running out of time is no
// failure: the member goes on with an empty copy until the hub is heard.
void SessionEngine::waitForRegistry()
{
    std::unique_lock<std::mutex> lock (stateLock);
    answered.wait_for (lock, settings.timing.joinWait, [this] { return heardRegistry || role.load() != Role::member; });
}

// The thread is joined before anything is torn down, so the steps after it have the sockets,
// buffers and relays to themselves. The others are told of the leaving before the lock goes, and
// the role turns to stopped last, since sendLeaving and the unlocking still depend on it.
void SessionEngine::stop()
{
    if (role.load() == Role::stopped)
        return;

    stopping = true;
    wake();

    {
        // Taking the mutex closes the gap in which a waiter has tested stopping but does not sleep
        // yet; a notification in that gap would be lost and the waiter would sleep out its full
        // time.
        const std::lock_guard<std::mutex> lock (stateLock);
        answered.notify_all();
    }

    if (thread.joinable())
        thread.join();

    const auto wasSpeaking = speaksForComputer();
    sendLeaving();

    if (role.load() == Role::hub)
    {
        const std::lock_guard<std::mutex> lock (stateLock);
        // The last process of the session leaves nothing behind.
        const auto othersRemain = std::any_of (registry.processes().begin(), registry.processes().end(),
                                               [this] (const SessionRegistry::Process& process) { return process.token != token; });
        // While others remain, both files stay: the others are about to compete for that lock
        // file, and the next hub reads the epoch it counts on from out of the hub file.
        directory->unlock (! othersRemain);
    }

    reports.socket.reset();
    closeAdmPort();
    servedAdmPort = 0;
    portOpen = false;

    {
        const std::lock_guard<std::mutex> lock (stateLock);
        offeredAdmSocket.reset();
        heldAdmPort = 0;
    }

    sessionSocket.reset();
    directory.reset();
    role = Role::stopped;

    if (wasSpeaking && hooks.speakingChanged)
        hooks.speakingChanged (false);
}

//==============================================================================
bool SessionEngine::isReportPortHeld() const noexcept
{
    // A member opens no report port, so it answers with what the hub's last registry said; the
    // other roles answer for their own socket.
    return role.load() == Role::member ? hubHoldsPort.load() : portOpen.load();
}

bool SessionEngine::speaksForComputer() const noexcept
{
    const auto current = role.load();
    return current == Role::hub || current == Role::alone;
}

// A hub or lone process takes the number from its registry at once. A member leaves a request for
// the loop to send and waits up to allocationWait for the hub's answer. The index returned stays
// pending until the caller passes it to confirmAllocation.
SessionEngine::Allocation SessionEngine::allocateObjectNumber (int localHighest)
{
    std::unique_lock<std::mutex> lock (stateLock);
    const auto index = nextAllocationIndex++;
    pendingAllocations.insert (index);

    if (role.load() != Role::member)
        return { registry.allocate (token, index, localHighest, oldestPending(), Clock::now()), index };

    requests[index].localHighest = localHighest;
    lock.unlock();
    wake();
    lock.lock();

    answered.wait_for (lock, settings.timing.allocationWait, [&] { return requests[index].answered || role.load() != Role::member || stopping.load(); });
    // The request is copied and erased under one hold of the lock, so an answer that comes later
    // finds nothing to fill in and is dropped by handleAtMember.
    const auto request = requests[index];
    requests.erase (index);

    if (request.answered)
        return { request.number, index };

    // This process took over meanwhile: its copy of the registry is the registry now.
    if (role.load() != Role::member)
        return { registry.allocate (token, index, localHighest, oldestPending(), Clock::now()), index };

    // The last resort is one above everything known here: with a local highest of 4 and another
    // process's instance at 7, the new number is 8.
    auto highest = localHighest;

    for (const auto& peer : registry.instancesBesides (token, Clock::now()))
        highest = std::max (highest, peer.record.objectNumber);

    // The log hook runs without stateLock, as the other hooks do. The mutex is not recursive, so a
    // hook that called back into the engine while it was held would block for good.
    lock.unlock();
    log ("Session: no answer from the host process that numbers the computer's instances; the new instance takes "
         + std::to_string (highest + 1) + ", one above what this process last heard of");
    return { highest + 1, index };
}

// Until this is called, the index holds back oldestPending for later indices too. The hub learns
// of the change only after the next publish, because localEntries reports publishedOldestPending.
void SessionEngine::confirmAllocation (std::uint32_t index)
{
    const std::lock_guard<std::mutex> lock (stateLock);
    pendingAllocations.erase (index);
}

// The records and their time are stored even when nothing shows differently, since localEntries
// works out ages from localRecordedAt. Only a visible change wakes the loop; a member sends the
// rest with its next heartbeat.
void SessionEngine::publish (std::vector<InstanceRecord> instances)
{
    auto changed = false;

    {
        const std::lock_guard<std::mutex> lock (stateLock);
        const auto now = Clock::now();
        changed = ! std::equal (localInstances.begin(), localInstances.end(), instances.begin(), instances.end(),
                                [] (const InstanceRecord& a, const InstanceRecord& b) { return a.showsLike (b); });
        localInstances = std::move (instances);
        localRecordedAt = now;
        // The allocations done by now have their numbers among these
        // instances, or their instances went: the hub may forget them.
        publishedOldestPending = oldestPending();

        shareLocalChange (changed, now);
    }

    if (changed)
        wake();
}

// Called with stateLock held. For a member, a change sets localDirty, which sendEntries clears;
// the flag is added to and not overwritten, so a call without a change cannot undo an earlier one
// still waiting. A hub or lone process updates its own entry whether or not anything changed.
void SessionEngine::shareLocalChange (bool changed, Clock::time_point now)
{
    // A member tells the hub at its next turn; the hub's own entry is the registry's.
    if (role.load() == Role::member)
        localDirty = localDirty || changed;
    else if (role.load() != Role::stopped)
        updateRegistry (token, sessionSocket ? sessionSocket->port() : 0, localEntries (now), now);
}

// Called with stateLock held. The revisions before and after are compared so that an entry that
// changed nothing, such as a plain heartbeat, does not bring the next broadcast forward. An update
// that the registry refuses marks nothing.
bool SessionEngine::updateRegistry (std::uint64_t process, std::uint16_t port, const SessionMessage::Entries& entries, Clock::time_point now)
{
    const auto before = registry.getRevision();
    const auto inputsBefore = registry.getInputsRevision();

    if (! registry.update (process, port, entries, now))
        return false;

    registryDirty = registryDirty || registry.getRevision() != before || registry.getInputsRevision() != inputsBefore;
    noteRegistryChanged();
    return true;
}

// The loop copies the filter in refreshReportRelays before it next reads reports. For a member,
// the dirty flag also brings the next entries forward, from which the hub learns what to relay.
void SessionEngine::setSources (const SourceFilter& sources)
{
    {
        const std::lock_guard<std::mutex> lock (stateLock);

        if (sources == localSources)
            return;

        localSources = sources;
        localDirty = true;
    }

    wake();
}

// The request is announced in both ways, by the condition variable and by a datagram, because it
// depends on the open sockets which of the two the loop is waiting on.
void SessionEngine::reopenReportPort()
{
    {
        const std::lock_guard<std::mutex> lock (stateLock);
        reopenRequested = true;
        answered.notify_all();
    }

    wake();
}

// Port 0 turns the input off and clears its filter. The socket in admPort is left alone here: the
// loop closes or replaces it in serveAdmInput, and this call only records the wish and may offer a
// socket opened ahead.
void SessionEngine::setAdmInput (std::uint16_t port, const SourceFilter& sources)
{
    auto tryNow = false;

    {
        const std::lock_guard<std::mutex> lock (stateLock);

        if (port == localAdm.port && sources == localAdm.sources)
            return;

        if (port != localAdm.port)
            offeredAdmSocket.reset();

        localAdm.port = port;
        localAdm.sources = port != 0 ? sources : SourceFilter {};
        admInputChanged = true;
        // A port that this process holds stays; the others are tried at once,
        // so that the status says at once whether the port is to be had.
        tryNow = port != 0 && heldAdmPort != port && role.load() != Role::stopped;
        shareLocalChange (true, Clock::now());
        answered.notify_all();
    }

    // Called after the lock is released, since offerAdmSocket takes it itself.
    if (tryNow)
        offerAdmSocket (port);

    wake();
}

// The port is opened on the caller's thread and without the lock, so the wish has to be compared
// again afterwards. The socket then waits in offeredAdmSocket until serveAdmInput takes it up.
void SessionEngine::offerAdmSocket (std::uint16_t port)
{
    auto opened = SessionSocket::openOnAnyInterface (port, receiveBufferBytes);
    const std::lock_guard<std::mutex> lock (stateLock);

    // The port may have changed again meanwhile.
    if (! opened || localAdm.port != port || heldAdmPort == port)
        return;

    offeredAdmSocket = std::move (opened);
    shareLocalChange (true, Clock::now());
}

// Needs stateLock held. An offered socket counts as held already, so the state is right before the
// loop has taken it up. heldAdmPort repeats what the loop has in admPort, for other threads to
// read under the lock.
bool SessionEngine::holdsAdmPort() const noexcept
{
    return localAdm.port != 0 && (heldAdmPort == localAdm.port || (offeredAdmSocket && offeredAdmSocket->port() == localAdm.port));
}

// A port counts as relayed only when another process's entry names the same port and claims to
// hold it. In every other case without a socket here the answer is inUse, which can also be so for
// a moment while the registry lags behind.
SessionEngine::AdmPortState SessionEngine::getAdmPortState() const
{
    const std::lock_guard<std::mutex> lock (stateLock);

    if (localAdm.port == 0)
        return AdmPortState::unused;

    if (holdsAdmPort())
        return AdmPortState::held;

    const auto& processes = registry.processes();
    const auto heldByAnother = std::any_of (processes.begin(), processes.end(), [this] (const SessionRegistry::Process& process) {
        return process.token != token && process.adm.port == localAdm.port && process.adm.holdsPort;
    });

    return heldByAnother ? AdmPortState::relayed : AdmPortState::inUse;
}

void SessionEngine::passOnQuestion()
{
    {
        const std::lock_guard<std::mutex> lock (stateLock);

        // However many ask, one wake-up until it has gone out.
        if (questionPending || role.load() != Role::hub)
            return;

        questionPending = true;
    }

    wake();
}

std::vector<PeerInstance> SessionEngine::readPeers() const
{
    const std::lock_guard<std::mutex> lock (stateLock);
    return registry.instancesBesides (token, Clock::now());
}

std::vector<PeerInstance> SessionEngine::readAllInstances() const
{
    const std::lock_guard<std::mutex> lock (stateLock);
    // Tokens are never 0: besides none, every instance.
    return registry.instancesBesides (0, Clock::now());
}

std::vector<int> SessionEngine::readDrivenObjects() const
{
    std::vector<int> numbers;

    {
        // Read in place: the process that speaks for the computer asks on each change.
        const std::lock_guard<std::mutex> lock (stateLock);

        for (const auto& process : registry.processes())
            for (const auto& instance : process.instances)
                if (instance.oscOn)
                    numbers.push_back (instance.objectNumber);
    }

    // Sorting first is needed because std::unique removes only neighbours: 3, 1, 3 becomes 1, 3, 3
    // and then 1, 3.
    std::sort (numbers.begin(), numbers.end());
    numbers.erase (std::unique (numbers.begin(), numbers.end()), numbers.end());
    return numbers;
}

// Only a hub or lone process sets this list; a member's comes from its hub through the computers
// message, and a call made as a member changes nothing.
void SessionEngine::setOtherComputers (std::vector<ComputerRecord> computers)
{
    {
        const std::lock_guard<std::mutex> lock (stateLock);

        if (! speaksForComputer() || computers == otherComputers)
            return;

        replaceOtherComputers (std::move (computers));
    }

    wake();
}

std::vector<ComputerRecord> SessionEngine::readOtherComputers() const
{
    const std::lock_guard<std::mutex> lock (stateLock);
    return otherComputers;
}

// Called with stateLock held. The list has no revision of its own, so a counter stands in for one,
// which noteRegistryChanged adds to the registry's.
void SessionEngine::replaceOtherComputers (std::vector<ComputerRecord> computers)
{
    otherComputers = std::move (computers);
    ++otherComputersChanges;
    otherComputersDirty = true;
    noteRegistryChanged();
}

SessionEngine::Counters SessionEngine::getCounters() const noexcept
{
    return { reports.relayed.load(), reports.strangers.load(), refusedCount.load(), overBudgetCount.load(), admPort.relayed.load(), admPort.strangers.load() };
}

//==============================================================================
void SessionEngine::log (const std::string& line) const
{
    if (hooks.log)
        hooks.log (line);
}

// The datagram makes waitReadable return, and readSessionMessages then knows it by its source port
// and drops it. A change must be stored before this call, or the loop could look for it too early.
void SessionEngine::wake() const
{
    // A datagram from the socket to itself: nobody else can send from its port.
    if (sessionSocket)
        sessionSocket->sendToLoopback (sessionSocket->port(), &wakeByte, 1);
}

// Each turn runs the timers, waits for the open sockets until the nearest timer is due, and reads
// what has arrived. stopping is tested again after the wait, so that a wake-up from stop ends the
// loop before anything more is read.
void SessionEngine::run()
{
    nameCurrentThread ("cm session");

    while (! stopping.load())
    {
        auto now = Clock::now();
        runTimers (now);
        const auto timeout = untilNextTimer (now);
        // Looked up anew in each turn, as runTimers may have opened or closed the report and ADM
        // sockets just before.
        const auto* session = sessionSocket ? &*sessionSocket : nullptr;
        const auto* report = reports.socket ? &*reports.socket : nullptr;
        const auto* adm = admPort.socket ? &*admPort.socket : nullptr;

        if (session == nullptr && report == nullptr && adm == nullptr)
        {
            sleepUntilWoken (timeout);
            continue;
        }

        const auto ready = SessionSocket::waitReadable ({ session, report, adm }, timeout);

        if (stopping.load())
            return;

        now = Clock::now();

        // The bits follow the order of the list given to waitReadable: 1 for the session, 2 for
        // the reports, 4 for the ADM port. Reports are read before session messages.
        if ((ready & 2u) != 0)
            readReports (now);

        if ((ready & 4u) != 0)
            readAdmInput (now);

        if ((ready & 1u) != 0)
            readSessionMessages (now);
    }
}

// Stands in for waitReadable when there is no socket to wait on and a datagram cannot reach the
// loop. A new reason to wake it needs its flag in this predicate as well as a notification.
void SessionEngine::sleepUntilWoken (int timeoutMs)
{
    std::unique_lock<std::mutex> lock (stateLock);
    answered.wait_for (lock, Milliseconds (timeoutMs), [this] { return stopping.load() || reopenRequested || admInputChanged; });
}

// Mirrors the conditions of runTimers without acting on them, and waits at most one heartbeat. A
// timer missing here would fire late; a due time that runTimers does not move on would make the
// loop spin on a timeout of 0.
int SessionEngine::untilNextTimer (Clock::time_point now)
{
    const auto& timing = settings.timing;
    auto next = now + timing.heartbeat;
    const auto soonest = [&next] (Clock::time_point when) { next = std::min (next, when); };

    const std::lock_guard<std::mutex> lock (stateLock);

    if (reopenRequested || admInputChanged)
        return 0;

    // A port that another holds is tried again, to take over when it ends.
    if (role.load() != Role::stopped && servedAdmPort != 0 && ! admPort.socket)
        soonest (nextAdmAttempt);

    switch (role.load())
    {
        case Role::member:
            soonest (nextLockAttempt);

            // Nothing goes out before a hub is known.
            if (! hub)
                break;

            // A waiting change is due one publishInterval after the last sending, otherwise one
            // heartbeat after it. Several changes within that interval thus go out in one message.
            soonest (lastEntriesSent + (localDirty ? timing.publishInterval : timing.heartbeat));

            for (const auto& [index, request] : requests)
                if (! request.answered)
                    soonest (request.nextSend);

            break;

        case Role::hub:
            soonest (lastBroadcast + (registryDirty || otherComputersDirty ? timing.publishInterval : timing.heartbeat));
            soonest (nextExpiry);

            if (questionPending)
                soonest (lastQuestionSent + questionInterval);

            [[fallthrough]];

        case Role::alone:
            if (! reports.socket)
                soonest (nextPortAttempt);

            break;

        case Role::stopped:
            break;
    }

    return millisecondsUntil (next, now);
}

void SessionEngine::runTimers (Clock::time_point now)
{
    const auto& timing = settings.timing;
    auto reopen = false;

    {
        const std::lock_guard<std::mutex> lock (stateLock);
        // Taken in whatever role, even by a member, which has no report port to open. Left
        // standing, the flag would make untilNextTimer return 0 over and over.
        reopen = std::exchange (reopenRequested, false);
    }

    if (role.load() != Role::stopped)
        serveAdmInput (now);

    switch (role.load())
    {
        case Role::member:
            if (now >= nextLockAttempt)
            {
                nextLockAttempt = now + (now < fastLockUntil ? Milliseconds (fastLockPeriod) : timing.lockAttempt);
                tryTakeOver (now);

                // The attempt made this process the hub or left it alone, so the member's messages
                // are no longer its to send. The timers of the new role run in the next turn.
                if (role.load() != Role::member)
                    return;
            }

            sendEntries (now);
            sendRequests (now);
            break;

        case Role::hub:
            if (now >= nextExpiry)
            {
                // With the heartbeat: a quiet hub wakes once a second.
                nextExpiry = now + timing.heartbeat;
                const std::lock_guard<std::mutex> lock (stateLock);
                const auto gone = registry.expire (token, now - timing.memberSilence);

                for (const auto sender : gone)
                    forget (sender);

                registryDirty = registryDirty || ! gone.empty();
                noteRegistryChanged();
            }

            broadcastRegistry (now);
            sendQuestion (now);
            [[fallthrough]];

        case Role::alone:
            if (! reports.socket && (reopen || now >= nextPortAttempt))
                openReportPort (now);

            break;

        case Role::stopped:
            break;
    }
}

//==============================================================================
bool SessionEngine::becomeHub (Clock::time_point now, bool takingOver)
{
    // Needs the directory's lock. The steps that can fail, making the key and writing the file,
    // come before the role or the registry is touched, and a failure lets the lock go without
    // removing the files, so that another process can try.
    const auto newKey = ProcessIdentity::newKey();

    if (! newKey)
    {
        directory->unlock (false);
        return false;
    }

    // Read before the file is replaced: an earlier epoch of 4 makes this one 5, and a missing or
    // unreadable record makes it 1. followHubFile compares epochs to tell a new record from the
    // one it follows.
    const auto previousText = directory->readHub();
    const auto previous = previousText ? HubRecord::fromText (*previousText) : std::nullopt;
    HubRecord record { previous ? previous->epoch + 1 : 1, token, sessionSocket->port(), processId, *newKey };

    if (! directory->writeHub (record.toText()))
    {
        directory->unlock (false);
        return false;
    }

    std::size_t others = 0;

    {
        const std::lock_guard<std::mutex> lock (stateLock);

        // The hub before is gone, as its lock was free. Left in the copied registry, its entry
        // would be broadcast as a running process until memberSilence had passed.
        if (previous && previous->token != token)
            registry.remove (previous->token);

        updateRegistry (token, sessionSocket->port(), localEntries (now), now);
        others = registry.processes().size() - 1;
        registryDirty = true;

        // What the hub before heard of the other computers may be gone by
        // now: this process tells only what it heard itself.
        if (! otherComputers.empty())
            replaceOtherComputers ({});

        noteRegistryChanged();
        hub = record;
        key = record.key;
        role = Role::hub;
        answered.notify_all();
    }

    lastSequences.clear();
    memberBudgets.clear();
    heldSince = now;
    // The first expiry waits memberSilence instead of a heartbeat, so the members have time to
    // find the new hub and be heard before silence counts against them.
    nextExpiry = now + settings.timing.memberSilence;
    lastBroadcast = {};
    openReportPort (now);

    // The others learn of the new key and port from the file, which only this
    // user can write; the hint only asks them to read it now.
    hintEveryone();

    if (takingOver)
        log ("Session: the host process that received the renderer's reports ended; this process took over "
             + portText (settings.reportPort) + " and the announcement of this host, for " + std::to_string (others)
             + (others == 1 ? " other host process" : " other host processes") + " of this computer");

    if (hooks.speakingChanged)
        hooks.speakingChanged (true);

    return true;
}

// The registry then serves this process's own instances, as allocateObjectNumber and
// shareLocalChange treat this role like the hub's. No timer leads from here back to a session: the
// role lasts until stop.
void SessionEngine::becomeAlone (const std::string& reason, Clock::time_point now)
{
    role = Role::alone;
    log ("Session: " + reason + "; this process receives the renderer's reports on its own");
    openReportPort (now);

    if (hooks.speakingChanged)
        hooks.speakingChanged (true);
}

// Tells whether a hub other than this process is known, not whether it changed. A file bearing
// this process's own token does not count, as nobody can follow himself.
bool SessionEngine::followHubFile (Clock::time_point now)
{
    const auto text = directory->readHub();
    const auto record = text ? HubRecord::fromText (*text) : std::nullopt;

    if (! record || record->token == token)
        return false;

    // The same record again must change nothing: clearing lastSequences for a hub already followed
    // would let its earlier messages count as new.
    if (hub && hub->token == record->token && hub->epoch == record->epoch && hub->port == record->port)
        return true;

    hub = record;
    key = record->key;
    lastSequences.clear();
    lastHeardFromHub = now;

    // The new hub hears of this process's instances and requests at once.
    const std::lock_guard<std::mutex> lock (stateLock);
    localDirty = true;
    lastEntriesSent = {};

    for (auto& [index, request] : requests)
        request.nextSend = now;

    return true;
}

void SessionEngine::tryTakeOver (Clock::time_point now)
{
    // A free lock is the one sign that the hub is gone. Silence alone leads only to reading its
    // file again, after one and a quarter heartbeats: 1250 ms for a heartbeat of 1000.
    if (! directory->tryLock())
    {
        // A hub that has said nothing for a while may have been replaced by
        // one whose hint did not arrive.
        if (! hub || now - lastHeardFromHub > settings.timing.heartbeat + settings.timing.heartbeat / 4)
            followHubFile (now);

        return;
    }

    if (! becomeHub (now, true))
        becomeAlone ("the session's folder " + directory->path() + " cannot be written", now);
}

void SessionEngine::openReportPort (Clock::time_point now)
{
    if (reports.socket)
        return;

    reports.socket = SessionSocket::openOnAnyInterface (settings.reportPort, receiveBufferBytes);

    if (reports.socket)
    {
        // portTakenSaid makes each turn of events heard once: the first failure in a row is
        // logged, later ones are not, and a success is logged only after such a failure.
        if (std::exchange (portTakenSaid, false))
            log ("Session: " + portText (settings.reportPort) + " is free again; the renderer's reports arrive");

        setPortOpen (true);
        return;
    }

    // The process that held the port a moment ago may not have let it go yet.
    const auto justTookOver = role.load() == Role::hub && now - heldSince < settings.timing.heartbeat;
    // For one heartbeat after becoming the hub the port is tried each 50 ms, after that at the
    // calmer reportPortRetry.
    nextPortAttempt = now + (justTookOver ? Milliseconds (takeOverPortRetry) : settings.timing.reportPortRetry);

    if (! std::exchange (portTakenSaid, true))
        log ("Session: " + portText (settings.reportPort) + " is taken by another program; the renderer's reports reach no host process of this computer until it is free");
}

// The registry is marked dirty because members answer isReportPortHeld from what it says, and so
// learn of the port with the next broadcast.
void SessionEngine::setPortOpen (bool open)
{
    portOpen = open;
    const std::lock_guard<std::mutex> lock (stateLock);
    registryDirty = true;
}

//==============================================================================
void SessionEngine::serveAdmInput (Clock::time_point now)
{
    // Runs in each turn and brings admPort in line with the port asked for in localAdm: it takes
    // up an offered socket, closes a port no longer wanted, tries one still missing, and passes a
    // change on to the registry. The sockets are handled without stateLock, which is taken only to
    // copy the wishes out and the result back.
    std::optional<SessionSocket> offered;
    std::uint16_t wanted = 0;
    auto inputsChanged = false;

    {
        const std::lock_guard<std::mutex> lock (stateLock);
        wanted = localAdm.port;
        admInputChanged = false;
        // The registry may say that the holder let the port go: try it at once.
        inputsChanged = registry.getInputsRevision() != admInputsSeen;
        admInputsSeen = registry.getInputsRevision();

        // Taken over at once: this process never seems not to hold it meanwhile.
        if (offeredAdmSocket && offeredAdmSocket->port() == wanted)
            heldAdmPort = wanted;

        offered.swap (offeredAdmSocket);
    }

    // Compared with heldNow at the end, so that others hear only of a real change. Giving up one
    // port and getting another in the same turn counts as one change, as the numbers differ.
    const auto heldBefore = admPort.socket ? admPort.number : std::uint16_t { 0 };

    // A port no longer listened on goes at once: another process may take it over.
    if (admPort.socket && admPort.number != wanted)
        closeAdmPort();

    if (wanted != servedAdmPort)
    {
        admAttemptsFailed = 0;
        admInUseSaid = false;
    }

    servedAdmPort = wanted;

    if (! admPort.socket && offered && offered->port() == wanted)
    {
        admPort.socket = std::move (offered);
        admPort.number = wanted;
    }
    else if (! admPort.socket && wanted != 0 && (admAttemptsFailed == 0 || inputsChanged || now >= nextAdmAttempt))
    {
        tryAdmPort (now);
    }

    const auto heldNow = admPort.socket ? admPort.number : std::uint16_t { 0 };

    if (heldNow == heldBefore)
        return;

    const std::lock_guard<std::mutex> lock (stateLock);
    heldAdmPort = heldNow;
    shareLocalChange (true, now);
}

void SessionEngine::tryAdmPort (Clock::time_point now)
{
    admPort.socket = SessionSocket::openOnAnyInterface (servedAdmPort, receiveBufferBytes);
    nextAdmAttempt = now + settings.timing.lockAttempt;
    const auto port = "ADM-OSC's " + portText (servedAdmPort);

    if (! admPort.socket)
    {
        // Not at the first try: the registry may not show yet that another
        // process of the session took the port a moment ago.
        if (++admAttemptsFailed >= 2 && ! admInUseSaid && getAdmPortState() == AdmPortState::inUse)
        {
            admInUseSaid = true;
            log ("Session: " + port + " is in use by another program; this process hears no ADM-OSC until it is free");
        }

        return;
    }

    admPort.number = servedAdmPort;
    // An earlier failure means that somebody else had the port before. A success at the first try
    // is not logged.
    const auto tookOver = std::exchange (admAttemptsFailed, 0) > 0;
    const auto others = othersListeningOnAdmPort();
    const auto forOthers = others == 0 ? std::string()
                                       : ", for " + std::to_string (others) + (others == 1 ? " other host process" : " other host processes")
            + " of this computer that listen there";

    if (std::exchange (admInUseSaid, false))
        log ("Session: " + port + " is free again; this process holds it" + forOthers);
    else if (tookOver && others > 0)
        log ("Session: this process took over " + port + forOthers);
}

// heldAdmPort is not touched here; serveAdmInput and stop set it afterwards under stateLock.
void SessionEngine::closeAdmPort()
{
    admPort.socket.reset();
    // Their packs name the port.
    admPort.relays.clear();
}

std::size_t SessionEngine::othersListeningOnAdmPort() const
{
    const std::lock_guard<std::mutex> lock (stateLock);
    const auto& processes = registry.processes();
    return static_cast<std::size_t> (std::count_if (processes.begin(), processes.end(), [this] (const SessionRegistry::Process& process) {
        return process.token != token && process.adm.port == servedAdmPort;
    }));
}

//==============================================================================
SessionMessage::Header SessionEngine::headerFor (Type type) noexcept { return { type, token, ++sequence }; }

// Sends whatever was last written to sendBuffer, so each write must be followed by its sends
// before the next write. A broadcast is encoded once and reaches every port with the same sequence
// number.
void SessionEngine::sendTo (std::uint16_t port) { sessionSocket->sendToLoopback (port, sendBuffer.data(), sendBuffer.size()); }

// Called with stateLock held, and relies on pendingAllocations being sorted. With 3 and 5 pending
// it gives 3; with none it gives the next index, which says that all before it are done.
std::uint32_t SessionEngine::oldestPending() const noexcept
{
    return pendingAllocations.empty() ? nextAllocationIndex : *pendingAllocations.begin();
}

SessionMessage::Entries SessionEngine::localEntries (Clock::time_point now) const
{
    SessionMessage::Entries entries;
    entries.processId = processId;
    // The value from the last publish and not the present one: an allocation confirmed since then
    // may have an instance that is not in this list yet, and the hub must not take it for
    // finished.
    entries.oldestPendingAllocation = publishedOldestPending;
    entries.sources = localSources;
    entries.adm = localAdm;
    entries.adm.holdsPort = holdsAdmPort();
    entries.instances.reserve (localInstances.size());
    // The records hold ages as of the last publish, so the time since is added: one published 300
    // ms ago goes out 300 ms older.
    const auto elapsed = std::chrono::duration_cast<Milliseconds> (now - localRecordedAt).count();

    for (const auto& instance : localInstances)
        entries.instances.push_back (instance.agedBy (elapsed));

    return entries;
}

void SessionEngine::sendEntries (Clock::time_point now)
{
    if (! hub)
        return;

    SessionMessage::Entries entries;

    {
        const std::lock_guard<std::mutex> lock (stateLock);
        const auto due = now - lastEntriesSent >= (localDirty ? settings.timing.publishInterval : settings.timing.heartbeat);

        if (! due)
            return;

        entries = localEntries (now);
        // Cleared in the same hold of the lock as the copy is made. A change that comes during the
        // sending sets the flag again and goes out next time.
        localDirty = false;
    }

    SessionMessage::writeEntries (sendBuffer, headerFor (Type::entries), entries, key);
    sendTo (hub->port);
    lastEntriesSent = now;
}

// Due requests are gathered under the lock and sent without it. A repeat keeps its index but gets
// a fresh sequence number, so the hub does not refuse it as old, and an answer to either settles
// the request.
void SessionEngine::sendRequests (Clock::time_point now)
{
    if (! hub)
        return;

    std::vector<SessionMessage::Allocation> due;

    {
        const std::lock_guard<std::mutex> lock (stateLock);

        for (auto& [index, request] : requests)
        {
            if (request.answered || request.nextSend > now)
                continue;

            due.push_back ({ index, request.localHighest, oldestPending() });
            request.nextSend = now + settings.timing.allocationRetry;
        }
    }

    for (const auto& allocation : due)
    {
        SessionMessage::writeAllocation (sendBuffer, headerFor (Type::allocate), allocation, key);
        sendTo (hub->port);
    }
}

// One structure serves both ways: in a request its number is the sender's highest local one, in
// this answer it is the number given.
void SessionEngine::sendAllocated (std::uint16_t port, std::uint32_t index, int number)
{
    SessionMessage::writeAllocation (sendBuffer, headerFor (Type::allocated), { index, number, 0 }, key);
    sendTo (port);
}

void SessionEngine::broadcastRegistry (Clock::time_point now)
{
    SessionMessage::Registry description;
    std::vector<ComputerRecord> computers;
    std::vector<std::uint16_t> ports;

    {
        const std::lock_guard<std::mutex> lock (stateLock);
        const auto dirty = registryDirty || otherComputersDirty;
        const auto due = now - lastBroadcast >= (dirty ? settings.timing.publishInterval : settings.timing.heartbeat);

        if (! due)
            return;

        // Copied in the same hold of the lock in which the dirty flags are cleared, so a change
        // made while the messages go out marks the registry for the next broadcast.
        description = registry.describe (portOpen.load(), now);
        computers = otherComputers;
        registryDirty = false;
        otherComputersDirty = false;

        for (const auto& process : registry.processes())
            if (process.token != token)
                ports.push_back (process.port);
    }

    // Set even when there is nobody to tell; otherwise untilNextTimer would keep returning 0 for a
    // hub without members.
    lastBroadcast = now;

    if (ports.empty())
        return;

    SessionMessage::writeRegistry (sendBuffer, headerFor (Type::registry), description, key);

    for (const auto port : ports)
        sendTo (port);

    // Even none, so that a process that missed their going, or followed this
    // hub late, forgets what the hub before told of them.
    SessionMessage::writeComputers (sendBuffer, headerFor (Type::computers), computers, key);

    for (const auto port : ports)
        sendTo (port);
}

// The receivers are those in the registry copied from the hub before. The hint is a fixed text
// without a key, as they do not know the new key yet. Whoever it misses finds the new file through
// tryTakeOver.
void SessionEngine::hintEveryone()
{
    std::vector<std::uint16_t> ports;

    {
        const std::lock_guard<std::mutex> lock (stateLock);

        for (const auto& process : registry.processes())
            if (process.token != token)
                ports.push_back (process.port);
    }

    for (const auto port : ports)
        sessionSocket->sendToLoopback (port, SessionMessage::hubHint.data(), SessionMessage::hubHint.size());
}

// Questions asked within one questionInterval go out as a single message. The flag is cleared
// before the sending, so a question that arrives meanwhile leads to another message later.
void SessionEngine::sendQuestion (Clock::time_point now)
{
    std::vector<std::uint16_t> ports;

    {
        const std::lock_guard<std::mutex> lock (stateLock);

        if (! questionPending || now - lastQuestionSent < questionInterval)
            return;

        questionPending = false;

        for (const auto& process : registry.processes())
            if (process.token != token)
                ports.push_back (process.port);
    }

    lastQuestionSent = now;
    SessionMessage::writeBare (sendBuffer, headerFor (Type::asked), key);

    for (const auto port : ports)
        sendTo (port);
}

// Called once the loop has ended, as it uses the loop's buffer and sequence count. A member tells
// its hub and a hub tells each registered process, so that the receivers need not wait for silence
// to show it.
void SessionEngine::sendLeaving()
{
    if (! sessionSocket || ! hub)
        return;

    SessionMessage::writeBare (sendBuffer, headerFor (Type::leaving), key);

    if (role.load() == Role::member)
    {
        sendTo (hub->port);
        return;
    }

    const std::lock_guard<std::mutex> lock (stateLock);

    for (const auto& process : registry.processes())
        if (process.token != token)
            sendTo (process.port);
}

//==============================================================================
void SessionEngine::readReports (Clock::time_point now)
{
    // Filters and ports are copied out of the locked state once for the whole batch, so route can
    // work without taking the lock for each datagram.
    refreshReportRelays();
    readHeld (reports, hooks.deliver, now);
}

void SessionEngine::readAdmInput (Clock::time_point now)
{
    refreshAdmRelays();
    readHeld (admPort, hooks.deliverAdm, now);
}

void SessionEngine::refreshReportRelays()
{
    const std::lock_guard<std::mutex> lock (stateLock);
    reports.ownSources = localSources;

    // Those who left take their packs with them; what they had waiting goes nowhere.
    for (auto state = reports.relays.begin(); state != reports.relays.end();)
        state = registry.find (state->first) == nullptr ? reports.relays.erase (state) : std::next (state);

    if (role.load() != Role::hub)
        return;

    for (const auto& process : registry.processes())
    {
        if (process.token == token)
            continue;

        auto& state = reports.relays[process.token];
        state.port = process.port;
        state.sources = process.sources;

        // Empty means newly made: beginPack writes the start that addRelayed needs before it can
        // append. Packs already begun are left as they are.
        if (state.pack.empty())
            beginPack (reports, state.pack);
    }
}

void SessionEngine::refreshAdmRelays()
{
    const std::lock_guard<std::mutex> lock (stateLock);
    admPort.ownSources = localAdm.sources;
    const auto listensHere = [this] (const SessionRegistry::Process* process) { return process != nullptr && process->adm.port == admPort.number; };

    for (auto state = admPort.relays.begin(); state != admPort.relays.end();)
        state = listensHere (registry.find (state->first)) ? std::next (state) : admPort.relays.erase (state);

    // Whatever role this process has: the others listening on its port are the registry's to say.
    for (const auto& process : registry.processes())
    {
        if (process.token == token || ! listensHere (&process))
            continue;

        auto& state = admPort.relays[process.token];
        state.port = process.port;
        state.sources = process.adm.sources;

        if (state.pack.empty())
            beginPack (admPort, state.pack);
    }
}

void SessionEngine::readHeld (HeldPort& held, const Delivery& deliver, Clock::time_point now)
{
    // A sender that keeps the port full holds no stop() up for longer than one datagram.
    for (int count = 0; count < reportsPerWake && ! stopping.load(); ++count)
    {
        const auto received = held.socket->receive (receiveBuffer.data(), receiveBuffer.size());

        if (! received)
            break;

        route (held, { receiveBuffer.data(), received->size, received->source }, deliver, now);
    }

    // Nothing read in this turn is left waiting for the next. localBatch is also shared by both
    // ports, so it has to be empty before the other port's datagrams go to a different hook.
    handOverLocal (deliver);
    flushRelays (held);
}

// A datagram may go to this process and to several relays, each by its own filter. taken is set as
// soon as a filter accepts it, so one that is then too large or over budget does not count as a
// stranger too.
void SessionEngine::route (HeldPort& held, const RelayedDatagram& datagram, const Delivery& deliver, Clock::time_point now)
{
    auto taken = false;

    if (held.ownSources.accepts (datagram.source))
    {
        // A refused add means that the batch is handed over first and the datagram added to the
        // emptied one, which keeps the order of arrival.
        if (! localBatch.add (datagram))
        {
            handOverLocal (deliver);
            localBatch.add (datagram);
        }

        taken = true;
    }

    for (auto& [process, state] : held.relays)
    {
        if (! state.sources.accepts (datagram.source))
            continue;

        taken = true;

        // Larger than any message of its kind: this process reads it, nobody else.
        if (datagram.size > held.largestRelayed || ! state.budget.take (now))
        {
            // Counts both reasons. The size is tested first, so an overlong datagram uses up none
            // of the relay's budget.
            ++overBudgetCount;
            continue;
        }

        if (! SessionMessage::addRelayed (state.pack, datagram, held.largestRelayed))
        {
            flushRelay (held, state);
            SessionMessage::addRelayed (state.pack, datagram, held.largestRelayed);
        }
    }

    if (! taken)
        ++held.strangers;
}

void SessionEngine::handOverLocal (const Delivery& deliver)
{
    if (localBatch.isEmpty())
        return;

    if (deliver)
        deliver (localBatch.data(), localBatch.size());

    localBatch.clear();
}

void SessionEngine::beginPack (const HeldPort& held, std::vector<std::uint8_t>& pack)
{
    if (held.relayType == Type::admRelay)
        SessionMessage::beginAdmRelay (pack, held.number);
    else
        SessionMessage::beginRelay (pack);
}

// The count is read before the pack is finished, and the pack is begun anew right after sending,
// ready for the next datagram. A pack without datagrams is not sent, so a quiet relay costs no
// message.
void SessionEngine::flushRelay (HeldPort& held, RelayState& state)
{
    const auto count = SessionMessage::relayedCount (state.pack);

    if (count == 0)
        return;

    SessionMessage::finishRelay (state.pack, headerFor (held.relayType), key);
    sessionSocket->sendToLoopback (state.port, state.pack.data(), state.pack.size());
    held.relayed += count;
    beginPack (held, state.pack);
}

void SessionEngine::flushRelays (HeldPort& held)
{
    for (auto& [process, state] : held.relays)
        flushRelay (held, state);
}

// Sorts each datagram in a fixed order: own wake-up, hub hint, admission by address and port, and
// only then decoding with the key. A hint may change hub and key halfway through the loop; the
// messages after it are read with the new key.
void SessionEngine::readSessionMessages (Clock::time_point now)
{
    for (int count = 0; count < messagesPerWake; ++count)
    {
        const auto received = sessionSocket->receive (receiveBuffer.data(), receiveBuffer.size());

        if (! received)
            return;

        // A wake-up from this process itself.
        if (received->source == SessionSocket::loopbackAddress() && received->sourcePort == sessionSocket->port())
            continue;

        if (SessionMessage::isHubHint (receiveBuffer.data(), received->size))
        {
            // Hints carry no key, so a budget limits how often they make this process read the
            // file. Who the hub is comes from the file alone.
            if (role.load() == Role::member && hints.take (now))
                followHubFile (now);

            continue;
        }

        if (! admits (*received, now))
            continue;

        // decoded is one shared buffer, valid until the next message is read. The handlers take
        // the message from it, which is why they are given only the port and the time.
        if (! SessionMessage::read (receiveBuffer.data(), received->size, key, decoded))
        {
            ++refusedCount;
            continue;
        }

        if (role.load() == Role::hub)
            handleAtHub (received->sourcePort, now);
        else if (role.load() == Role::member)
            handleAtMember (received->sourcePort, now);
    }
}

bool SessionEngine::admits (const SessionSocket::Received& received, Clock::time_point now)
{
    // Only this computer speaks to the session; a member listens to its hub
    // and the processes of its registry (which relay their ADM-OSC ports)
    // alone, and the hub reads only so much from ports it does not know.
    auto admitted = received.source == SessionSocket::loopbackAddress();

    if (admitted && role.load() == Role::member)
    {
        admitted = (hub && received.sourcePort == hub->port) || isSessionPort (received.sourcePort);
    }
    else if (admitted && role.load() == Role::hub && ! isSessionPort (received.sourcePort) && ! newcomers.take (now))
    {
        ++overBudgetCount;
        return false;
    }

    if (! admitted)
        ++refusedCount;

    return admitted;
}

// Takes stateLock itself, so it must not be called with the lock held; the same goes for
// isRegisteredAt.
bool SessionEngine::isSessionPort (std::uint16_t port) const
{
    const std::lock_guard<std::mutex> lock (stateLock);
    const auto& processes = registry.processes();
    return std::any_of (processes.begin(), processes.end(), [port] (const SessionRegistry::Process& process) { return process.port == port; });
}

// Ties a sender to the port it registered from: a known token from another port does not pass, nor
// does a known port with another token.
bool SessionEngine::isRegisteredAt (std::uint64_t process, std::uint16_t port) const
{
    const std::lock_guard<std::mutex> lock (stateLock);
    const auto* found = registry.find (process);
    return found != nullptr && found->port == port;
}

void SessionEngine::handleAtHub (std::uint16_t port, Clock::time_point now)
{
    const auto& heading = decoded.header;

    // Tested ahead of the budgets, so a message that arrives twice uses up nothing of its sender's
    // share.
    if (! isNewSequence (heading.sender, heading.sequence))
    {
        ++refusedCount;
        return;
    }

    // Relayed datagrams are counted against a budget of their own, one by one.
    if (heading.type == Type::admRelay)
    {
        if (isRegisteredAt (heading.sender, port))
            hearAdmRelay (heading.sender, now);
        else
            ++refusedCount;

        return;
    }

    // The first message of a sender makes its budget; for later ones try_emplace finds the one
    // already there and leaves it unchanged.
    if (! memberBudgets.try_emplace (heading.sender, messagesPerMemberPerSecond).first->second.take (now))
    {
        ++overBudgetCount;
        return;
    }

    switch (heading.type)
    {
        case Type::entries:
        {
            const std::lock_guard<std::mutex> lock (stateLock);

            if (heading.sender != token)
                updateRegistry (heading.sender, port, decoded.entries, now);

            return;
        }

        case Type::allocate:
        {
            // A process not registered yet gets no answer. runTimers sends a member's entries
            // ahead of its requests and repeats the requests, so a later one can find it
            // registered. The answer is sent after the lock is released.
            auto number = 0;

            {
                const std::lock_guard<std::mutex> lock (stateLock);

                // A number goes only to a process that has joined.
                if (registry.find (heading.sender) == nullptr)
                    return;

                registry.noteHeard (heading.sender, now);
                number = registry.allocate (heading.sender, decoded.allocation.index, decoded.allocation.number,
                                            decoded.allocation.oldestPending, now);
            }

            sendAllocated (port, decoded.allocation.index, number);
            return;
        }

        case Type::leaving:
        {
            const std::lock_guard<std::mutex> lock (stateLock);
            registry.remove (heading.sender);
            forget (heading.sender);
            registryDirty = true;
            noteRegistryChanged();
            return;
        }

        case Type::registry:
        case Type::allocated:
        case Type::relay:
        case Type::asked:
        case Type::computers:
            // What only a hub sends: another process that takes itself for one.
            return;

        case Type::admRelay:
            // Taken above, before the budget of messages.
            return;
    }
}

void SessionEngine::handleAtMember (std::uint16_t port, Clock::time_point now)
{
    const auto& heading = decoded.header;
    // The hub is known by token and port together. isNewSequence records the number it accepts, so
    // it stands last in both conditions below and runs at most once for a message; run twice, it
    // would refuse the message the second time.
    const auto fromHub = hub && heading.sender == hub->token && port == hub->port;

    // The other processes relay their ADM-OSC ports to it, and say nothing else.
    if (! fromHub && heading.type == Type::admRelay && isRegisteredAt (heading.sender, port)
        && isNewSequence (heading.sender, heading.sequence))
    {
        hearAdmRelay (heading.sender, now);
        return;
    }

    if (! fromHub || ! isNewSequence (heading.sender, heading.sequence))
    {
        ++refusedCount;
        return;
    }

    // Any accepted message from the hub counts, not just its registry, and puts off the moment at
    // which tryTakeOver reads the hub file again.
    lastHeardFromHub = now;

    switch (heading.type)
    {
        case Type::registry:
        {
            const std::lock_guard<std::mutex> lock (stateLock);
            // The copy is replaced as a whole and not merged, so what the hub no longer lists is
            // gone here too. Should this process take over, it starts from this copy.
            registry.replaceAll (decoded.registry, now);
            hubHoldsPort = decoded.registry.reportPortHeld;
            heardRegistry = true;
            noteRegistryChanged();
            answered.notify_all();
            return;
        }

        case Type::relay:
            if (hooks.deliver && ! decoded.relayed.empty())
                hooks.deliver (decoded.relayed.data(), decoded.relayed.size());

            return;

        case Type::allocated:
        {
            const std::lock_guard<std::mutex> lock (stateLock);

            // Only a request still waiting takes the number: an answer that arrives twice, or
            // after allocateObjectNumber gave up and erased the request, is ignored.
            if (const auto request = requests.find (decoded.allocation.index); request != requests.end() && ! request->second.answered)
            {
                request->second.answered = true;
                request->second.number = decoded.allocation.number;
                answered.notify_all();
            }

            return;
        }

        case Type::leaving:
            // The hub lets the lock go as it leaves: whoever is first takes over.
            fastLockUntil = now + fastLockSpan;
            // The first try comes in the next turn and the following ones each 20 ms until
            // fastLockUntil. It may well fail, as the hub says that it leaves before it lets the
            // lock go.
            nextLockAttempt = now;
            return;

        case Type::asked:
            if (hooks.askedFor)
                hooks.askedFor();

            return;

        case Type::admRelay:
            hearAdmRelay (heading.sender, now);
            return;

        case Type::computers:
        {
            const std::lock_guard<std::mutex> lock (stateLock);

            // The hub sends this list with each broadcast, changed or not. The comparison keeps
            // the revision from moving, and others from reading again, when nothing is new.
            if (decoded.computers != otherComputers)
                replaceOtherComputers (decoded.computers);

            return;
        }

        case Type::entries:
        case Type::allocate:
            return;
    }
}

void SessionEngine::hearAdmRelay (std::uint64_t sender, Clock::time_point now)
{
    // For the port this process listens on while another holds it: a relay
    // that crossed a change of either is for nobody here.
    if (decoded.relayedPort != servedAdmPort || admPort.socket)
        return;

    auto& budget = relayBudgets.try_emplace (sender, relayedPerMemberPerSecond).first->second;
    std::size_t within = 0;

    // Each relayed datagram takes its own share of the budget. If ten arrive and the budget allows
    // seven, the first seven are delivered in order and three are counted as over budget.
    while (within < decoded.relayed.size() && budget.take (now))
        ++within;

    overBudgetCount += decoded.relayed.size() - within;

    if (within > 0 && hooks.deliverAdm)
        hooks.deliverAdm (decoded.relayed.data(), within);
}

// An unknown sender starts at 0, so its first number must be 1 or more. After 5, a 7 is accepted
// and a late 6 or a second 7 is refused. A sender counts all its messages to all receivers in one
// row, so gaps are normal.
bool SessionEngine::isNewSequence (std::uint64_t sender, std::uint64_t sequenceNumber)
{
    auto& last = lastSequences[sender];

    if (sequenceNumber <= last)
        return false;

    last = sequenceNumber;
    return true;
}

// Goes together with taking the sender out of the registry, so that these maps do not keep growing
// with processes that have ended.
void SessionEngine::forget (std::uint64_t sender)
{
    lastSequences.erase (sender);
    memberBudgets.erase (sender);
    relayBudgets.erase (sender);
}

// Each count only grows, so their sum changes whenever either does.
void SessionEngine::noteRegistryChanged() { revision.store (registry.getRevision() + otherComputersChanges); }
} // namespace cmachine
