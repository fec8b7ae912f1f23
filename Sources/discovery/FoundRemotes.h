#pragma once

#include "discovery/DiscoveryLineMatcher.h"
#include "discovery/RemoteEntry.h"
#include "discovery/WatchedRenderer.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace cmachine
{
/** The renderers that the discovery handler heard of since its last report,
    bounded whatever the network sends: repeated answers are merged, and
    beyond a few dozen renderers, further ones are left out, save those that
    matter to the watched renderer, which take the places of others. */
class FoundRemotes
{
public:
    static constexpr std::size_t maxRemotes = 32;
    static constexpr std::size_t maxGoodbyes = 32;
    static constexpr std::size_t maxAddressesPerRemote = 8;
    static constexpr std::size_t maxWaitingAddresses = 64;

    /** The TTL of an answer whose line gives none: RFC 6762's for records
        that name a host, as SRV records do. */
    static constexpr std::uint32_t defaultTtl = 120;

    /** What the handler heard in one browse. */
    struct Finds
    {
        struct Answer
        {
            RemoteEntry renderer;
            std::uint32_t ttl = defaultTtl; ///< seconds its record lives from now on
        };

        std::vector<Answer> answers;       ///< in the order first heard
        std::vector<RemoteEntry> goodbyes; ///< records withdrawn with TTL 0: their name, address and port

        /** The renderers that answered, in the order first heard. */
        std::vector<RemoteEntry> renderers() const;
    };

    /** Answers for this renderer's name or from its address are kept from
        now on, however many others came first. */
    void watch (const WatchedRenderer& renderer);

    /** A renderer's SRV answer. The same renderer heard again only renews
        its TTL; a TTL of 0 is a goodbye, which withdraws it (RFC 6762), and
        a TTL with its top bit set counts as 0 (RFC 2181). */
    void addAnswer (const AnswerLine& answer);

    /** An address record; it belongs to the renderers whose SRV target it
        names, heard from the same host, before or after it. */
    void addHostAddress (const HostAddressLine& record);

    bool empty() const { return remotes.empty() && goodbyes.empty(); }

    /** What was heard, each renderer with the addresses of its host, and
        forgets it; the watched renderer stays watched. */
    Finds take();

private:
    struct Found
    {
        RemoteEntry entry;
        std::string target;
        std::uint32_t ttl = defaultTtl;
    };

    static bool belongsTo (const HostAddressLine& record, const Found& found);
    static void attach (const HostAddressLine& record, Found& found);

    void addGoodbye (RemoteEntry entry);
    void addRenderer (Found found);

    WatchedRenderer watched;
    std::vector<Found> remotes;
    std::vector<RemoteEntry> goodbyes;
    std::vector<HostAddressLine> waitingAddresses;
};
} // namespace cmachine
