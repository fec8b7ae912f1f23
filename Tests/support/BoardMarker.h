#pragma once

#include "WaitUntil.h"

#include "core/CPlugin.h"

namespace cmachine::testing
{

/** Waits until every code posted to the instance so far has been delivered.

    Posts a marker (the reserved identity code, which nothing else posts) and
    waits for it in all three slots: posts are delivered in order of their
    stamps, so everything posted before the marker has arrived by then. A
    fixed sleep would depend on the machine's load; the marker does not. */
inline bool allPostsDelivered (CPlugin& plugin)
{
    plugin.postChange (ChangeSource::editor, ChangeCode::identityReserved);

    const auto arrived = waitUntil ([&] {
        for (int slot = 0; slot < ConsumerSlot::count; ++slot)
            if (! plugin.peekChange (slot, ChangeCode::identityReserved))
                return false;

        return true;
    });

    for (int slot = 0; slot < ConsumerSlot::count; ++slot)
        plugin.takeChange (slot, ChangeCode::identityReserved);

    return arrived;
}

/** Delivers everything posted so far and clears all slots. */
inline bool forgetAllCodes (CPlugin& plugin)
{
    const auto delivered = allPostsDelivered (plugin);

    for (int slot = 0; slot < ConsumerSlot::count; ++slot)
        for (int code = ChangeCode::first; code <= ChangeCode::last; ++code)
            plugin.takeChange (slot, code);

    return delivered;
}

} // namespace cmachine::testing
