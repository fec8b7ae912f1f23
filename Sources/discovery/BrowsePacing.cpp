/*
 * Computes the earliest permitted browse start; with none recorded, that is now.
 */
#include "discovery/BrowsePacing.h"

#include <algorithm>

namespace cmachine
{
BrowsePacing::Clock::time_point BrowsePacing::earliestStart (Clock::time_point now) const
{
    return lastStart ? std::max (now, *lastStart + interval) : now;
}
} // namespace cmachine
