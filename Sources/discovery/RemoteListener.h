#pragma once

#include "discovery/RemoteCache.h"
#include "discovery/RemoteEntry.h"
#include "discovery/WatchedRenderer.h"

#include <vector>

namespace cmachine
{
/** Receives the renderers found by each browse of the discovery handler.

    Both calls run on the handler's browse thread while the handler holds its
    configuration lock: watchedRenderer as a browse starts, and
    applyDiscoveredRemotes as it ends, with a list that is never empty (a
    single "no remote" entry for 127.0.0.1:5341 when nobody answered) and the
    handler's record cache as that browse left it. An implementation may take
    its own locks, but must never hold one of them while it calls into the
    handler or destroys it: the handler's lock is always taken first. */
class RemoteListener
{
public:
    virtual ~RemoteListener() = default;
    virtual void applyDiscoveredRemotes (const std::vector<RemoteEntry>& remotes, const RemoteCache& cache) = 0;

    /** The renderer whose answers the next browse keeps whatever else
        arrives; none by default. */
    virtual WatchedRenderer watchedRenderer() { return {}; }

    /** A host on a local link asked for the plug-in's service, which makes
        the handler browse again: the listener may pass the word on to whoever
        else browses on this computer. On the responder's thread, with the
        handler's configuration lock held, as applyDiscoveredRemotes. */
    virtual void pluginAskedFor() {}
};
} // namespace cmachine
