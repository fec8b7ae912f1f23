#pragma once

#include "discovery/RemoteEntry.h"
#include "discovery/WatchedRenderer.h"

#include <cstddef>
#include <deque>
#include <vector>

namespace cmachine
{
/** The renderers that the last few browses found, for the user to choose from.

    One browse can miss a renderer whose answer was lost, so the finds of the
    last keptBrowses browses are kept; a browse that found nothing counts as
    well, so a renderer that went away drops out after that many browses. The
    finds come from the network, so both what is kept and what is listed are
    bounded. Not thread-safe: its owner guards it. */
class RecentRemotes
{
public:
    static constexpr std::size_t keptBrowses = 3;
    static constexpr std::size_t maximumEntries = 16;
    static constexpr std::size_t keptPerBrowse = 32;

    /** Records what one browse found, in arrival order; the "no remote"
        placeholder is not a renderer and counts as nothing found. */
    void addBrowse (const std::vector<RemoteEntry>& found);

    /** The renderers of the kept browses, newest browse first, each in the
        order it arrived; a renderer found more than once appears once, at its
        place in the newest browse that found it. At most maximumEntries:
        beyond them, the watched renderer and the answers that concern it
        are listed before the others. */
    std::vector<RemoteEntry> list (const WatchedRenderer& watched = {}) const;

private:
    std::deque<std::vector<RemoteEntry>> browses; ///< newest first
};
} // namespace cmachine
