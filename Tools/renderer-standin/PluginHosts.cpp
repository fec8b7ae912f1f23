/*
 * Tracks hosts by address in the order first heard. noteHeard adds or revives an entry, and
 * takeNewlyQuiet marks it quiet without removing it, so its objects and place survive a pause.
 */
#include "PluginHosts.h"

#include <algorithm>

namespace cmachine::standin
{
bool PluginHosts::noteHeard (std::uint32_t address, Clock::time_point now)
{
    const auto index = indexOf (address);

    if (index == hosts.size())
    {
        hosts.push_back ({ address, now, true, {} });
        return true;
    }

    auto& host = hosts[index];
    // Read before the flag is set below, otherwise a returning host would go unnoticed.
    const auto wasTalking = host.isTalking;
    host.lastHeard = now;
    host.isTalking = true;
    return ! wasTalking;
}

void PluginHosts::noteObject (std::uint32_t address, int objectNumber)
{
    const auto index = indexOf (address);

    // An unknown address is ignored, so noteHeard must come first for a new host.
    if (index < hosts.size())
        hosts[index].objects.insert (objectNumber);
}

std::vector<std::uint32_t> PluginHosts::takeNewlyQuiet (Clock::time_point now)
{
    std::vector<std::uint32_t> quiet;

    for (auto& host : hosts)
    {
        // Clearing the flag makes each silence reported once. A silence of exactly quietAfter
        // already counts.
        if (host.isTalking && now - host.lastHeard >= quietAfter)
        {
            host.isTalking = false;
            quiet.push_back (host.address);
        }
    }

    return quiet;
}

std::vector<std::uint32_t> PluginHosts::talking() const
{
    std::vector<std::uint32_t> addresses;

    for (const auto& host : hosts)
        if (host.isTalking)
            addresses.push_back (host.address);

    return addresses;
}

std::vector<int> PluginHosts::objectsOf (std::uint32_t address) const
{
    const auto index = indexOf (address);

    if (index == hosts.size())
        return {};

    const auto& objects = hosts[index].objects;
    // The set has already sorted the numbers and dropped repeats.
    return std::vector<int> (objects.begin(), objects.end());
}

std::size_t PluginHosts::indexOf (std::uint32_t address) const
{
    const auto found = std::find_if (hosts.begin(), hosts.end(), [address] (const Host& host) { return host.address == address; });
    return static_cast<std::size_t> (found - hosts.begin());
}
} // namespace cmachine::standin
