/*
 * Runs a time bucket in which allows() first tops up from the clock and then answers, while
 * charge() drains it, below zero when a match overran.
 */
#include "link/MatchingBudget.h"

#include <algorithm>

namespace cmachine
{

bool MatchingBudget::allows (Clock::time_point now) noexcept
{
    if (! started)
    {
        started = true;
        filledUntil = now;
    }

    const auto elapsed = now - filledUntil;

    // A gap of a full second refills the bucket even from a debt.
    if (elapsed >= perSecond * shareOfSecond || left + elapsed / shareOfSecond >= perSecond)
    {
        left = perSecond;
        filledUntil = now;
    }
    else if (elapsed > Clock::duration::zero())
    {
        // What the division leaves over adds its share at the next call.
        const auto added = elapsed / shareOfSecond;
        left += added;
        // Advances just by the time paid for: 39 clock ticks add 1 and advance 20, so 19 still
        // count at the next call.
        filledUntil += added * shareOfSecond;
    }

    return left > Clock::duration::zero();
}

void MatchingBudget::charge (Clock::duration spent) noexcept
{
    left -= std::max (spent, Clock::duration::zero());
}

} // namespace cmachine
