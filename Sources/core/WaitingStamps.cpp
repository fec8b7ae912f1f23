/*
 * Derives new packed words from old ones: up to two 31-bit stamps with a presence flag each. No
 * method changes a word in place, so a caller can compute the next word and then swap it in.
 * Combined words are built by of(), which keeps the rule that a newest stamp stands only beside an
 * oldest one.
 */
#include "core/WaitingStamps.h"

namespace cmachine
{

// Stamp 5 against now 7 gives 0x7ffffffe, above 0x3fffffff, so it is before; equal stamps give 0
// and are not.
bool WaitingStamps::isBefore (std::uint32_t stamp, std::uint32_t now) noexcept
{
    // The 31-bit difference, read as a signed number, is negative.
    return ((stamp - now) & stampMask) > (stampMask >> 1);
}

WaitingStamps WaitingStamps::of (bool hasOldest, std::uint32_t oldest, bool hasNewest, std::uint32_t newest) noexcept
{
    // A lone newest stamp moves into the oldest place, because isEmpty() looks at the oldest flag
    // alone.
    if (! hasOldest)
        return hasNewest ? of (true, newest, false, 0) : WaitingStamps {};

    return WaitingStamps { oldestFlag | (std::uint64_t { oldest } << oldestShift)
                           | (hasNewest ? newestFlag | newest : 0) };
}

int WaitingStamps::count() const noexcept
{
    return isEmpty() ? 0 : (hasNewest() ? 2 : 1);
}

WaitingStamps WaitingStamps::withPost (std::int64_t stampMs) const noexcept
{
    const auto stamp = stampOf (stampMs);

    if (isEmpty())
        return of (true, stamp, false, 0);

    const auto latest = hasNewest() ? newest() : oldest();

    if (latest == stamp)
        return *this;

    return of (true, oldest(), true, stamp);
}

bool WaitingStamps::anyDueBefore (std::int64_t nowMs) const noexcept
{
    const auto now = stampOf (nowMs);
    return (! isEmpty() && isBefore (oldest(), now)) || (hasNewest() && isBefore (newest(), now));
}

WaitingStamps WaitingStamps::afterStep (std::int64_t nowMs) const noexcept
{
    const auto now = stampOf (nowMs);
    const auto keepOldest = ! isEmpty() && ! isBefore (oldest(), now);
    const auto keepNewest = hasNewest() && ! isBefore (newest(), now);
    return of (keepOldest, oldest(), keepNewest, newest());
}

} // namespace cmachine
