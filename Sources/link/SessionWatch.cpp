/*
 * Boils what the controller sees down to one growing revision number. Instances coming or going
 * raise it, while turns and report writes raise it only when they touch something that editors
 * show.
 */
#include "link/SessionWatch.h"

#include "core/CPlugin.h"
#include "core/HostParameterList.h"

#include <algorithm>

namespace cmachine
{

SessionWatch::Identity SessionWatch::identityOf (const CPlugin& instance)
{
    return { instance.getObjectNumber(), instance.getTrackNameRevision() };
}

void SessionWatch::addInstance (const CPlugin& instance)
{
    identities[&instance] = identityOf (instance);
    bump();
}

void SessionWatch::forgetInstance (const CPlugin& instance)
{
    identities.erase (&instance);
    bump();
}

void SessionWatch::noteTurn (const CPlugin& instance, ChangeCodeSet pending)
{
    const auto found = identities.find (&instance);

    // An instance that was not added has no earlier identity to compare with, so its turn counts
    // for nothing.
    if (found == identities.end())
        return;

    const auto now = identityOf (instance);
    const auto identityChanged = now != found->second;
    // Stored at once, so that a rename raises the revision in one turn, not in every later one.
    found->second = now;

    if (identityChanged || pending.intersects (shownCodes))
        bump();
}

void SessionWatch::noteWrites (const ParameterWrites& writes)
{
    // Reports that are not about anything shown (levels, reverb, width) leave
    // the editors alone.
    const auto shown = std::any_of (writes.begin(), writes.end(), [] (const ParameterWrite& write) {
        return ParameterIndex::isValid (write.index) && shownCodes.contains (getHostParameterInfo (write.index).changeCode);
    });

    if (shown)
        bump();
}

} // namespace cmachine
