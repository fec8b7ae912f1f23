/*
 * Keeps a table of what other computers announce, one entry per address, and answers queries about
 * it. An announcement first has to fit the byte budget, then expired entries are cleared, and only
 * then is it taken as a goodbye, a renewal or a new entry. The const queries remove nothing: they
 * compare expiry with the caller's time, so an expired entry can still sit in the table until the
 * next admitted announcement.
 */
#include "discovery/OtherComputers.h"

#include <algorithm>

namespace cmachine
{
void OtherComputers::announce (const std::string& name, const std::string& address, const SessionAnnouncement& session,
                               std::uint32_t ttl, std::size_t bytes, Clock::time_point now)
{
    // Goodbyes are charged as well; the entry of one that is refused stays until its TTL runs out.
    if (! withinBudget (bytes, now))
    {
        ++dropped;
        return;
    }

    // Has to come before the search: erasing later would invalidate held, and an expired entry
    // would still refuse a lower revision or take up a place.
    forgetExpired (now);
    const auto held = std::find_if (computers.begin(), computers.end(), [&] (const Computer& computer) { return computer.address == address; });

    if (ttl == 0)
    {
        // A goodbye withdraws only what that address announced, under that name.
        if (held != computers.end() && held->name == name)
            computers.erase (held);

        return;
    }

    const auto lifetime = std::chrono::seconds (std::min (ttl, maxTtl));
    const auto expires = now + lifetime;
    // In whole seconds, multiplied before divided: a lifetime of 120 gives 96, while one of 1
    // gives 0, so its refresh is due at once.
    const auto refreshDue = now + lifetime * 4 / 5;
    const auto shownName = name.substr (0, maxNameLength);

    // An equal revision renews the lifetime, an older one does not; another name at this address
    // replaces the entry whatever its revision.
    if (held != computers.end())
    {
        // An older revision of the same computer arrived late.
        if (held->name == shownName && session.revision < held->session.revision)
            return;

        *held = { shownName, address, session, expires, refreshDue };
        return;
    }

    if (computers.size() >= maxComputers)
    {
        ++dropped;
        return;
    }

    computers.push_back ({ shownName, address, session, expires, refreshDue });
}

std::vector<OtherComputers::Computer> OtherComputers::list (Clock::time_point now) const
{
    std::vector<Computer> living;
    std::copy_if (computers.begin(), computers.end(), std::back_inserter (living), [now] (const Computer& computer) { return computer.expires > now; });
    return living;
}

std::vector<std::string> OtherComputers::drivingObject (int objectNumber, Clock::time_point now) const
{
    std::vector<std::string> names;

    for (const auto& computer : list (now))
        if (computer.session.drives (objectNumber))
            names.push_back (computer.name);

    return names;
}

int OtherComputers::highestDriven (Clock::time_point now) const
{
    int highest = 0;

    for (const auto& computer : list (now))
        highest = std::max (highest, computer.session.highestDriven());

    return highest;
}

bool OtherComputers::wantsRefresh (Clock::time_point now) const
{
    // Stays true from refreshDue until the entry expires or a new announcement renews it.
    return std::any_of (computers.begin(), computers.end(),
                        [now] (const Computer& computer) { return computer.expires > now && computer.refreshDue <= now; });
}

// The window opens with the first call a second or more after the last opening. Refused bytes are
// not charged: with 4000 of 4096 used, 200 bytes are refused but 96 still fit.
bool OtherComputers::withinBudget (std::size_t bytes, Clock::time_point now)
{
    if (now - budgetStart >= std::chrono::seconds (1))
    {
        budgetStart = now;
        budgetUsed = 0;
    }

    if (budgetUsed + bytes > maxBytesPerSecond)
        return false;

    budgetUsed += bytes;
    return true;
}

void OtherComputers::forgetExpired (Clock::time_point now)
{
    computers.erase (std::remove_if (computers.begin(), computers.end(), [now] (const Computer& computer) { return computer.expires <= now; }),
                     computers.end());
}
} // namespace cmachine
