#pragma once

#include "discovery/DiscoveryLineMatcher.h"
#include "discovery/RemoteEntry.h"

#include <cstddef>
#include <string>
#include <vector>

namespace cmachine
{
/** The renderers that the discovery handler heard of since its last report,
    bounded whatever the network sends: repeated answers are merged, and
    beyond a few dozen renderers, further ones are left out. */
class FoundRemotes
{
public:
    static constexpr std::size_t maxRemotes = 32;
    static constexpr std::size_t maxAddressesPerRemote = 8;
    static constexpr std::size_t maxWaitingAddresses = 64;

    /** A renderer's SRV answer; the same renderer heard again adds nothing. */
    void addAnswer (const AnswerLine& answer);

    /** An address record; it belongs to the renderers whose SRV target it
        names, heard from the same host, before or after it. */
    void addHostAddress (const HostAddressLine& record);

    bool empty() const { return remotes.empty(); }

    /** The renderers in the order they were first heard, each with the
        addresses of its host, and forgets everything. */
    std::vector<RemoteEntry> take();

private:
    struct Found
    {
        RemoteEntry entry;
        std::string target;
    };

    static bool belongsTo (const HostAddressLine& record, const Found& found);
    static void attach (const HostAddressLine& record, Found& found);

    std::vector<Found> remotes;
    std::vector<HostAddressLine> waitingAddresses;
};
} // namespace cmachine
