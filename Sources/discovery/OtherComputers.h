#pragma once

#include "discovery/SessionAnnouncement.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace cmachine
{
/** The sessions that other computers' plug-in hosts announce, as this one
    heard them: what each drives, to be shown and counted, never applied.

    A computer is known by the address its announcements come from, and
    named by its service's instance name; an address holds one computer, so
    a stranger's announcements can at most add one computer that names
    itself, and never change another's. Bounded whatever arrives: at most
    maxComputers computers (while the table is full, a new one waits until
    an entry goes), each at most SessionAnnouncement::highestObject objects,
    and at most maxBytesPerSecond of announcements read a second (the rest
    dropped and counted). An entry goes when its computer says goodbye or its
    announcement's TTL runs out; a revision older than the one held changes
    nothing; an announcement lives maxTtl seconds at most. Not thread-safe:
    its owner guards it. */
class OtherComputers
{
public:
    using Clock = std::chrono::steady_clock;

    static constexpr std::size_t maxComputers = 16;
    static constexpr std::size_t maxNameLength = 63;
    static constexpr std::size_t maxBytesPerSecond = maxComputers * 256;
    /** The longest an announcement lives, whatever TTL it gives: a stranger
        cannot hold a place longer unless it keeps announcing. */
    static constexpr std::uint32_t maxTtl = 120;

    struct Computer
    {
        std::string name;    ///< the instance name of its plug-in service, as the network gave it
        std::string address; ///< where its announcements come from
        SessionAnnouncement session;
        Clock::time_point expires;
        Clock::time_point refreshDue; ///< 80 % of its TTL on: time to ask again (RFC 6762, section 5.2)
    };

    /** One announcement: the computer's name and address, what it drives,
        its TTL in seconds (0 is a goodbye), and how many bytes of the
        network it took, which count against the budget. */
    void announce (const std::string& name, const std::string& address, const SessionAnnouncement& session,
                   std::uint32_t ttl, std::size_t bytes, Clock::time_point now);

    /** The computers whose announcement still lives, in the order first heard. */
    std::vector<Computer> list (Clock::time_point now) const;

    /** The names of the computers that drive this object number, in the
        order first heard. */
    std::vector<std::string> drivingObject (int objectNumber, Clock::time_point now) const;

    /** The highest object number any other computer drives; 0 for none. */
    int highestDriven (Clock::time_point now) const;

    /** Whether an announcement is near its end, so that the plug-in services
        should be asked for again before it expires. */
    bool wantsRefresh (Clock::time_point now) const;

    /** Announcements dropped: over the byte budget, or from a new computer
        while the table was full. */
    std::uint64_t getDropped() const noexcept { return dropped; }

private:
    bool withinBudget (std::size_t bytes, Clock::time_point now);
    void forgetExpired (Clock::time_point now);

    std::vector<Computer> computers;
    Clock::time_point budgetStart {};
    std::size_t budgetUsed = 0;
    std::uint64_t dropped = 0;
};
} // namespace cmachine
