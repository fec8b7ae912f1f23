/*
 * Keeps one request record per instance and, beside the records, a count of the unconfirmed ones,
 * which each change here must keep in step.
 */
#include "link/ObjectRequests.h"

namespace cmachine
{

void ObjectRequests::add (const CPlugin& instance)
{
    // A second add of the same instance leaves its record and the count alone.
    if (const auto [request, added] = requests.emplace (&instance, Request {}); added)
        ++unconfirmed;
}

void ObjectRequests::forget (const CPlugin& instance)
{
    const auto request = requests.find (&instance);

    if (request == requests.end())
        return;

    if (! request->second.confirmed)
        --unconfirmed;

    requests.erase (request);
}

void ObjectRequests::askAgain (const CPlugin& instance)
{
    if (const auto request = requests.find (&instance); request != requests.end() && request->second.confirmed)
    {
        // The tick count stays past the limit, so the repeat goes out at the instance's next turn.
        request->second.confirmed = false;
        ++unconfirmed;
    }
}

} // namespace cmachine
