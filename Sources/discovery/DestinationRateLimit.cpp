#include "discovery/DestinationRateLimit.h"

#include <algorithm>
#include <cstring>

namespace cmachine
{
namespace
{
using Clock = DestinationRateLimit::Clock;

constexpr Clock::duration spacing = std::chrono::duration_cast<Clock::duration> (std::chrono::seconds (1))
    / DestinationRateLimit::answersPerSecond;

// How far ahead of now an allowance may be used: all of it at once.
constexpr Clock::duration burst = spacing * (DestinationRateLimit::answersPerSecond - 1);

} // namespace

bool DestinationRateLimit::take (const SocketAddress& destination, Clock::time_point now)
{
    const auto key = keyOf (destination);
    auto* entry = find (key);

    if (entry == nullptr)
    {
        entry = freePlace (now);

        if (entry == nullptr)
            return false;

        // A place keeps what its former address still owes, so that the
        // table as a whole never draws more than its places allow.
        *entry = { key, std::max (entry->fullAgain, now), true };
    }

    if (entry->fullAgain > now + burst)
        return false;

    entry->fullAgain = std::max (entry->fullAgain, now) + spacing;
    return true;
}

DestinationRateLimit::Key DestinationRateLimit::keyOf (const SocketAddress& destination)
{
    Key key;
    key.ipv6 = destination.isIPv6();

    if (key.ipv6)
    {
        key.bytes = destination.ipv6Address();
    }
    else
    {
        // An IPv4 address fills the first four bytes and the rest stay zero, so whole arrays can
        // be compared; the ipv6 flag keeps the families apart.
        const auto address = destination.ipv4Address();
        std::memcpy (key.bytes.data(), &address, sizeof (address));
    }

    return key;
}

DestinationRateLimit::Entry* DestinationRateLimit::find (const Key& key)
{
    const auto found = std::find_if (entries.begin(), entries.end(), [&] (const Entry& entry) { return entry.used && entry.key == key; });
    return found != entries.end() ? &*found : nullptr;
}

DestinationRateLimit::Entry* DestinationRateLimit::freePlace (Clock::time_point now)
{
    // An address whose allowance is full again would start afresh anyway.
    const auto free = std::find_if (entries.begin(), entries.end(), [&] (const Entry& entry) { return ! entry.used || entry.fullAgain <= now; });

    if (free != entries.end())
        return &*free;

    // Otherwise the address nearest to a full allowance gives way, when what
    // it still owes is one answer at most: all it gains, should it come
    // back, is that answer.
    const auto soonest = std::min_element (entries.begin(), entries.end(),
                                           [] (const Entry& a, const Entry& b) { return a.fullAgain < b.fullAgain; });
    return soonest->fullAgain <= now + spacing ? &*soonest : nullptr;
}
} // namespace cmachine
