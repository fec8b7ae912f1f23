/*
 * Builds the table of source addresses once per target and then answers lookups in it. Addresses
 * are held as the four raw bytes in network order, copied and never converted, so equal addresses
 * compare equal on any machine. forTarget() fills the table through add(), and accepts() only
 * reads it.
 */
#include "link/AcceptedSources.h"

#include <algorithm>
#include <cstring>
#include <optional>

namespace cmachine
{

namespace
{
/** The address in network byte order, when the text is an IPv4 address written as one. */
std::optional<std::uint32_t> ipv4 (const juce::String& text)
{
    const juce::IPAddress address (text);

    if (address.isIPv6 || address.toString() != text)
        return std::nullopt;

    std::uint32_t value = 0;
    std::memcpy (&value, address.address, sizeof (value));
    return value;
}

std::optional<std::uint32_t> ipv4 (const juce::IPAddress& address)
{
    if (address.isIPv6)
        return std::nullopt;

    std::uint32_t value = 0;
    std::memcpy (&value, address.address, sizeof (value));
    return value;
}

/** 127.0.0.0/8, whatever the byte order: its first byte comes first. */
bool isLoopback (std::uint32_t networkOrder) noexcept
{
    std::uint8_t first = 0;
    std::memcpy (&first, &networkOrder, 1);
    return first == 127;
}
} // namespace

AcceptedSources AcceptedSources::forTarget (const juce::String& target, const juce::StringArray& hostAddresses,
                                            const juce::Array<juce::IPAddress>& ownAddresses)
{
    AcceptedSources sources;
    const auto targetAddress = ipv4 (target);

    if (! targetAddress)
        return sources;

    // The target goes in first, so a long list of other addresses can't crowd it out of the table.
    sources.add (*targetAddress);

    for (const auto& text : hostAddresses)
        if (const auto address = ipv4 (text))
            sources.add (*address);

    // targetAddress holds a value by now, so an IPv6 address, which gives nullopt, never counts as
    // a match.
    const auto isOwn = std::any_of (ownAddresses.begin(), ownAddresses.end(),
                                    [&] (const juce::IPAddress& own) { return ipv4 (own) == targetAddress; });

    if (isLoopback (*targetAddress) || isOwn)
    {
        sources.targetIsLocal = true;

        for (const auto& own : ownAddresses)
            if (const auto address = ipv4 (own))
                sources.add (*address);
    }

    return sources;
}

bool AcceptedSources::accepts (std::uint32_t source) const noexcept
{
    if (targetIsLocal && isLoopback (source))
        return true;

    const auto end = addresses.begin() + static_cast<std::ptrdiff_t> (count);
    return std::find (addresses.begin(), end, source) != end;
}

void AcceptedSources::add (std::uint32_t address) noexcept
{
    const auto end = addresses.begin() + static_cast<std::ptrdiff_t> (count);

    // Duplicates don't use up a slot, and once the table is full further addresses are dropped
    // silently.
    if (count < maxAddresses && std::find (addresses.begin(), end, address) == end)
        addresses[count++] = address;
}

} // namespace cmachine
