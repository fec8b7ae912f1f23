/*
 * Keeps the finds of the latest browses and merges them into one bounded list without repeats.
 * addBrowse pushes each browse to the front and drops the oldest; list walks from the front, so
 * the newest find of a renderer sets its place.
 */
#include "discovery/RecentRemotes.h"

#include <algorithm>
#include <numeric>

namespace cmachine
{
namespace
{
/** Appends the entry unless the list holds it already. */
void appendOnce (std::vector<RemoteEntry>& list, const RemoteEntry& entry)
{
    if (std::find (list.begin(), list.end(), entry) == list.end())
        list.push_back (entry);
}
} // namespace

void RecentRemotes::addBrowse (const std::vector<RemoteEntry>& found)
{
    std::vector<RemoteEntry> renderers;

    for (const auto& entry : found)
        if (! entry.isNoRemote() && renderers.size() < keptPerBrowse)
            appendOnce (renderers, entry);

    // Pushed even when empty, since an empty browse must also push an old one out.
    browses.push_front (std::move (renderers));

    if (browses.size() > keptBrowses)
        browses.pop_back();
}

std::vector<RemoteEntry> RecentRemotes::list (const WatchedRenderer& watched) const
{
    std::vector<RemoteEntry> renderers;

    for (const auto& browse : browses)
        for (const auto& entry : browse)
            appendOnce (renderers, entry);

    if (renderers.size() <= maximumEntries)
        return renderers;

    // The heaviest keep their places, in the order the list had them.
    std::vector<std::size_t> order (renderers.size());
    std::iota (order.begin(), order.end(), std::size_t { 0 });
    // Sorts indices by weight, cuts, then restores list order. If only two were kept, weights 0,
    // 1, 2 would sort to indices 2, 1, 0, be cut to 2, 1 and end as 1, 2.
    std::stable_sort (order.begin(), order.end(),
                      [&] (std::size_t a, std::size_t b) { return watched.weigh (renderers[a]) > watched.weigh (renderers[b]); });
    order.resize (maximumEntries);
    std::sort (order.begin(), order.end());

    std::vector<RemoteEntry> kept;

    for (const auto index : order)
        kept.push_back (renderers[index]);

    return kept;
}
} // namespace cmachine
