#pragma once

#include "discovery/DnsName.h"
#include "discovery/RemoteEntry.h"

#include <string>

namespace cmachine
{
/** The renderer the link is on, which discovery keeps listening for however
    many others answer first: what is heard of it decides whether the link
    stays or follows it elsewhere. Empty fields watch nothing. */
struct WatchedRenderer
{
    std::string name;    ///< its service instance label, as the network gave it
    std::string address; ///< the address the link sends to

    /** How much an answer matters to the link: the renderer in use itself,
        another answer for its name or from its address, or none of these. */
    enum class Weight
    {
        other = 0,
        related = 1,
        inUse = 2
    };

    Weight weigh (const RemoteEntry& entry) const
    {
        const auto sameName = ! name.empty() && sameDnsName (entry.name, name);
        const auto sameAddress = ! address.empty() && entry.address == address;

        if (sameName && sameAddress)
            return Weight::inUse;

        return sameName || sameAddress ? Weight::related : Weight::other;
    }
};
} // namespace cmachine
