#pragma once

#include "discovery/RemoteEntry.h"

#include <vector>

namespace cmachine
{
/** Receives the renderers found by each browse of the discovery handler.

    applyDiscoveredRemotes runs on the handler's browse thread while the
    handler holds its configuration lock, with a list that is never empty (a
    single "no remote" entry for 127.0.0.1:5341 when nobody answered). An
    implementation may take its own locks, but must never hold one of them
    while it calls into the handler or destroys it: the handler's lock is
    always taken first. */
class RemoteListener
{
public:
    virtual ~RemoteListener() = default;
    virtual void applyDiscoveredRemotes (const std::vector<RemoteEntry>& remotes) = 0;
};
} // namespace cmachine
