/*
 * Keeps the processes of a session in one list, searched by token, and beside it the numbers
 * handed out but not yet shown in use. The list fills in two ways: update() takes one process's
 * own word, replaceAll() swaps in a whole received registry. Both compare what arrives with what
 * is stored before overwriting it, and step the two revision counters on a difference. Report
 * times stay as they were at recordedAt and are brought forward when describe() or
 * instancesBesides() copies them out.
 */
#include "session/SessionRegistry.h"

#include <algorithm>
#include <utility>

namespace cmachine
{
namespace
{
// Order counts as well as content, and lists of different lengths differ.
bool showAlike (const std::vector<InstanceRecord>& a, const std::vector<InstanceRecord>& b)
{
    return std::equal (a.begin(), a.end(), b.begin(), b.end(), [] (const InstanceRecord& x, const InstanceRecord& y) { return x.showsLike (y); });
}
} // namespace

bool SessionRegistry::update (std::uint64_t token, std::uint16_t port, const SessionMessage::Entries& entries, Clock::time_point now)
{
    auto* process = findProcess (token);
    // The process's stored instances are about to be replaced, so they do not count against the
    // limit: with 500 held, 20 of them its own, 480 remain and it may bring up to 32.
    const auto othersCount = instanceCount() - (process != nullptr ? process->instances.size() : 0);

    // Both limits are checked before anything is stored, so a refused update leaves the registry
    // as it was, heardAt included.
    if (othersCount + entries.instances.size() > SessionMessage::maxRegistryInstances)
        return false;

    if (process == nullptr)
    {
        if (processList.size() >= SessionMessage::maxProcesses)
            return false;

        processList.push_back ({});
        // Taken after push_back, which may move the whole list.
        process = &processList.back();
        process->token = token;
        ++revision;
        ++inputsRevision;
    }

    process->processId = entries.processId;
    process->port = port;
    process->sources = entries.sources;
    process->heardAt = now;
    // Reservations of this process below this index end further down: with 3 here, those of 0, 1
    // and 2 go and that of 3 stays.
    process->oldestPendingAllocation = entries.oldestPendingAllocation;
    setInstances (*process, entries.instances, now);
    setAdmInput (*process, entries.adm);

    // A process's reservations end once its instances show the numbers they took.
    reservations.erase (std::remove_if (reservations.begin(), reservations.end(),
                                        [&] (const Reservation& reservation) { return reservation.token == token && reservation.index < entries.oldestPendingAllocation; }),
                        reservations.end());
    dropExpiredReservations (now);
    return true;
}

void SessionRegistry::noteHeard (std::uint64_t token, Clock::time_point now)
{
    if (auto* process = findProcess (token))
        process->heardAt = now;
}

void SessionRegistry::remove (std::uint64_t token)
{
    // Done before the search for the process, since allocate() also reserves for a token that is
    // not in the list.
    reservations.erase (std::remove_if (reservations.begin(), reservations.end(), [token] (const Reservation& reservation) { return reservation.token == token; }),
                        reservations.end());
    const auto removed = std::remove_if (processList.begin(), processList.end(), [token] (const Process& process) { return process.token == token; });

    if (removed == processList.end())
        return;

    processList.erase (removed, processList.end());
    ++revision;
    ++inputsRevision;
}

std::vector<std::uint64_t> SessionRegistry::expire (std::uint64_t keep, Clock::time_point limit)
{
    // Gathered first, because remove() shifts the list the loop would be walking. A process heard
    // exactly at limit stays.
    std::vector<std::uint64_t> silent;

    for (const auto& process : processList)
        if (process.token != keep && process.heardAt < limit)
            silent.push_back (process.token);

    for (const auto token : silent)
        remove (token);

    return silent;
}

int SessionRegistry::allocate (std::uint64_t token, std::uint32_t index, int localHighest, std::uint32_t oldestPending, Clock::time_point now)
{
    dropExpiredReservations (now);

    // A request sent again gets its first number back, and does not extend the reservation.
    for (const auto& reservation : reservations)
        if (reservation.token == token && reservation.index == index)
            return reservation.number;

    // The asking process's own instances count as it says now, not as it last told.
    auto highest = localHighest;

    for (const auto& process : processList)
        if (process.token != token)
            for (const auto& instance : process.instances)
                highest = std::max (highest, instance.objectNumber);

    // Own reservations before oldestPending are passed over, so a number whose instance is already
    // gone can be given again.
    for (const auto& reservation : reservations)
        if (reservation.token != token || reservation.index >= oldestPending)
            highest = std::max (highest, reservation.number);

    // With localHighest 4, a 7 in another process and a reserved 8, highest is 8 and the answer 9.
    // At the largest int it stays there, as one more would overflow.
    const auto number = highest < std::numeric_limits<int>::max() ? highest + 1 : highest;
    reservations.push_back ({ token, index, number, now + reservationLife });
    return number;
}

void SessionRegistry::replaceAll (const SessionMessage::Registry& registry, Clock::time_point now)
{
    const auto before = processList.size();
    std::vector<Process> replaced;
    replaced.reserve (registry.processes.size());
    auto processesChanged = false, instancesChanged = false, inputsChanged = false;

    for (const auto& told : registry.processes)
    {
        // Starting from the known entry keeps sources and oldestPendingAllocation, which the
        // message does not carry.
        Process process;

        if (const auto* known = find (told.token))
            process = *known;
        else
            processesChanged = true;

        process.token = told.token;
        process.processId = told.processId;
        process.port = told.port;
        process.heardAt = now;
        instancesChanged = instancesChanged || ! showAlike (process.instances, told.instances);
        inputsChanged = inputsChanged || process.adm != told.adm;
        process.instances = told.instances;
        process.adm = told.adm;
        process.recordedAt = now;
        replaced.push_back (std::move (process));
    }

    // A process that left shows only in the count: from A, B, C to A, B no token is new, but 2
    // differs from 3.
    processesChanged = processesChanged || replaced.size() != before;
    processList = std::move (replaced);
    reservations.clear();

    // registry.revision is not taken over: this counter is the copy's own, and moves by one
    // however much changed.
    if (processesChanged || instancesChanged)
        ++revision;

    if (processesChanged || inputsChanged)
        ++inputsRevision;
}

SessionMessage::Registry SessionRegistry::describe (bool reportPortHeld, Clock::time_point now) const
{
    SessionMessage::Registry registry;
    registry.revision = revision;
    registry.reportPortHeld = reportPortHeld;
    registry.processes.reserve (processList.size());

    for (const auto& process : processList)
    {
        SessionMessage::ProcessEntries entries { process.token, process.processId, process.port, {}, process.adm };
        entries.instances.reserve (process.instances.size());

        // Brought up to now, so that the receiver's replaceAll() can store them with its own time
        // as recordedAt.
        for (const auto& instance : process.instances)
            entries.instances.push_back (aged (instance, process.recordedAt, now));

        registry.processes.push_back (std::move (entries));
    }

    return registry;
}

std::vector<PeerInstance> SessionRegistry::instancesBesides (std::uint64_t token, Clock::time_point now) const
{
    std::vector<PeerInstance> peers;

    for (const auto& process : processList)
    {
        if (process.token == token)
            continue;

        for (const auto& instance : process.instances)
        {
            peers.push_back ({ process.token, process.processId, aged (instance, process.recordedAt, now) });
        }
    }

    return peers;
}

const SessionRegistry::Process* SessionRegistry::find (std::uint64_t token) const noexcept
{
    const auto found = std::find_if (processList.begin(), processList.end(), [token] (const Process& process) { return process.token == token; });
    return found != processList.end() ? &*found : nullptr;
}

SessionRegistry::Process* SessionRegistry::findProcess (std::uint64_t token) noexcept
{
    return const_cast<Process*> (std::as_const (*this).find (token));
}

std::size_t SessionRegistry::instanceCount() const noexcept
{
    std::size_t count = 0;

    for (const auto& process : processList)
        count += process.instances.size();

    return count;
}

void SessionRegistry::setInstances (Process& process, const std::vector<InstanceRecord>& instances, Clock::time_point now)
{
    if (! showAlike (process.instances, instances))
        ++revision;

    // Stored even when both lists show alike, since the times since a report may differ.
    // recordedAt must move with them, or aged() would add the same time twice.
    process.instances = instances;
    process.recordedAt = now;
}

void SessionRegistry::setAdmInput (Process& process, const AdmInput& input)
{
    if (process.adm != input)
        ++inputsRevision;

    process.adm = input;
}

void SessionRegistry::dropExpiredReservations (Clock::time_point now)
{
    reservations.erase (std::remove_if (reservations.begin(), reservations.end(), [now] (const Reservation& reservation) { return reservation.expires <= now; }),
                        reservations.end());
}

InstanceRecord SessionRegistry::aged (const InstanceRecord& record, Clock::time_point recordedAt, Clock::time_point now)
{
    // Recorded at 10 s and read at 12.5 s, a record is aged by 2500.
    return record.agedBy (std::chrono::duration_cast<std::chrono::milliseconds> (now - recordedAt).count());
}
} // namespace cmachine
