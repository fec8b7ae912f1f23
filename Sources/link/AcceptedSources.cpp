/*
 * Builds the table of IPv4 sources a link accepts. The two ipv4 helpers turn text or juce
 * addresses into 32-bit values, and forTarget adds the target, its host's addresses and, for a
 * target on this computer, loopback and the computer's own. A target that is not IPv4 text leaves
 * the table empty, so nothing is accepted.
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

    // Comparing the text form again refuses what the parser reads loosely: a host name does not
    // come back as itself.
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

} // namespace

AcceptedSources AcceptedSources::forTarget (const juce::String& target, const juce::StringArray& hostAddresses,
                                            const juce::Array<juce::IPAddress>& ownAddresses)
{
    AcceptedSources sources;
    const auto targetAddress = ipv4 (target);

    if (! targetAddress)
        return sources;

    sources.filter.add (*targetAddress);

    for (const auto& text : hostAddresses)
        if (const auto address = ipv4 (text))
            sources.filter.add (*address);

    // The target has a value here, so an own IPv6 address, which yields none, cannot equal it.
    const auto isOwn = std::any_of (ownAddresses.begin(), ownAddresses.end(),
                                    [&] (const juce::IPAddress& own) { return ipv4 (own) == targetAddress; });

    if (SourceFilter::isLoopback (*targetAddress) || isOwn)
    {
        sources.filter.acceptLoopback();

        for (const auto& own : ownAddresses)
            if (const auto address = ipv4 (own))
                sources.filter.add (*address);
    }

    return sources;
}

} // namespace cmachine
