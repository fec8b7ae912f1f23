#pragma once

#include "discovery/RemoteCache.h"
#include "discovery/RemoteEntry.h"
#include "discovery/RemoteListener.h"

#include <chrono>
#include <cstdint>
#include <vector>

namespace cmachine::testing
{

/** Browses as the discovery handler reports them to a listener: each one
    found some renderers, lasted a second and began browseSpacing after the
    one before, and leaves the handler's record cache as the listener sees it. */
class DiscoveryBrowses
{
public:
    using Clock = RemoteCache::Clock;
    static constexpr std::chrono::seconds browseSpacing { 4 };

    /** One browse that heard these renderers ("no remote" alone: nobody),
        each record with this TTL; the cache keeps listening for what the
        listener watches. */
    void report (RemoteListener& listener, const std::vector<RemoteEntry>& found, std::uint32_t ttl = 120)
    {
        FoundRemotes::Finds finds;

        for (const auto& entry : found)
            if (! entry.isNoRemote())
                finds.answers.push_back ({ entry, ttl });

        cache.addBrowse (finds, listener.watchedRenderer(), now, now + std::chrono::seconds (1));
        now += browseSpacing;
        listener.applyDiscoveredRemotes (found.empty() ? std::vector<RemoteEntry> { RemoteEntry::noRemote() } : found, cache);
    }

    /** Browses that found the same renderers until a name heard in them
        has been claimed long enough to count. */
    void reportSettled (RemoteListener& listener, const std::vector<RemoteEntry>& found)
    {
        for (int i = 0; i < RemoteCache::settlingBrowses; ++i)
            report (listener, found);
    }

    const RemoteCache& getCache() const noexcept { return cache; }

private:
    RemoteCache cache;
    Clock::time_point now = Clock::now();
};

} // namespace cmachine::testing
