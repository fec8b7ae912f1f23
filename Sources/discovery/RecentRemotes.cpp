#include "discovery/RecentRemotes.h"

#include <algorithm>

namespace cmachine
{
namespace
{
/** Appends the entry unless the list is full or holds it already. */
void appendOnce (std::vector<RemoteEntry>& list, const RemoteEntry& entry)
{
    if (list.size() < RecentRemotes::maximumEntries && std::find (list.begin(), list.end(), entry) == list.end())
        list.push_back (entry);
}
} // namespace

void RecentRemotes::addBrowse (const std::vector<RemoteEntry>& found)
{
    std::vector<RemoteEntry> renderers;

    for (const auto& entry : found)
        if (! entry.isNoRemote())
            appendOnce (renderers, entry);

    browses.push_front (std::move (renderers));

    if (browses.size() > keptBrowses)
        browses.pop_back();
}

std::vector<RemoteEntry> RecentRemotes::list() const
{
    std::vector<RemoteEntry> renderers;

    for (const auto& browse : browses)
        for (const auto& entry : browse)
            appendOnce (renderers, entry);

    return renderers;
}
} // namespace cmachine
