#pragma once

#include "session/InstanceRecord.h"
#include "session/SessionMessage.h"
#include "session/SourceFilter.h"

#include <chrono>
#include <cstdint>
#include <vector>

namespace cmachine
{
/** Every process of the computer's session with its instances, as they last
    told of them, and the object numbers handed out to new instances.

    The process that holds the report port keeps the registry of record: it
    numbers new instances from it and sends it to the others, which keep
    theirs as a copy of it (replaceAll), ready to take over. A new instance
    gets one above the highest number in use on the computer: in the other
    processes as they last told, in the asking process as it says now, and
    among the numbers handed out but not yet seen in use (reservations), so
    that two processes asking at the same moment never get the same number.

    The revision changes whenever what an editor shows of the instances
    changes (the times since a report aside), a process comes or goes; the
    revision of the inputs whenever a process's ADM-OSC input changes, which
    the others relay by. Not thread-safe: the owner guards it. */
class SessionRegistry
{
public:
    using Clock = std::chrono::steady_clock;

    struct Process
    {
        std::uint64_t token = 0;
        std::uint32_t processId = 0;
        std::uint16_t port = 0;
        SourceFilter sources;
        std::vector<InstanceRecord> instances;
        Clock::time_point recordedAt; ///< when the instances' times since a report held
        Clock::time_point heardAt;    ///< when the process last said anything
        std::uint32_t oldestPendingAllocation = 0;
        AdmInput adm;
    };

    /** How long a number handed out stays reserved without the process
        showing an instance that took it. */
    static constexpr std::chrono::seconds reservationLife { 5 };

    /** A process's own instances and sources, as it published them; it is
        added when new. False when it is new and the registry holds
        maxProcesses already (or its instances would not fit). */
    bool update (std::uint64_t token, std::uint16_t port, const SessionMessage::Entries& entries, Clock::time_point now);

    /** The process said something: it is still there. */
    void noteHeard (std::uint64_t token, Clock::time_point now);

    void remove (std::uint64_t token);

    /** Removes the processes, but keep, that said nothing since limit;
        returns the tokens of those that went. */
    std::vector<std::uint64_t> expire (std::uint64_t keep, Clock::time_point limit);

    /** The number for a new instance of the process, given its allocation
        index, the highest number it uses now and its oldest allocation whose
        instance it has not made yet: the same number again for the same
        index. The process's own allocations before that one are in what it
        uses now, or their instances went already; another process still
        counts them until their numbers show in what the process tells. */
    int allocate (std::uint64_t token, std::uint32_t index, int localHighest, std::uint32_t oldestPending, Clock::time_point now);

    /** Replaces everything with the hub's registry, as received now. */
    void replaceAll (const SessionMessage::Registry& registry, Clock::time_point now);

    /** The registry as the hub sends it, every time since a report as of now. */
    SessionMessage::Registry describe (bool reportPortHeld, Clock::time_point now) const;

    /** The instances of every process but one, their times since a report as of now. */
    std::vector<PeerInstance> instancesBesides (std::uint64_t token, Clock::time_point now) const;

    const std::vector<Process>& processes() const noexcept { return processList; }
    const Process* find (std::uint64_t token) const noexcept;
    std::uint64_t getRevision() const noexcept { return revision; }
    std::uint64_t getInputsRevision() const noexcept { return inputsRevision; }

private:
    struct Reservation
    {
        std::uint64_t token;
        std::uint32_t index;
        int number;
        Clock::time_point expires;
    };

    Process* findProcess (std::uint64_t token) noexcept;
    std::size_t instanceCount() const noexcept;
    void setInstances (Process& process, const std::vector<InstanceRecord>& instances, Clock::time_point now);
    void setAdmInput (Process& process, const AdmInput& input);
    void dropExpiredReservations (Clock::time_point now);
    static InstanceRecord aged (const InstanceRecord& record, Clock::time_point recordedAt, Clock::time_point now);

    std::vector<Process> processList;
    std::vector<Reservation> reservations;
    std::uint64_t revision = 0;
    std::uint64_t inputsRevision = 0;
};
} // namespace cmachine
