#pragma once

#include <chrono>

namespace cmachine
{

/** How much of a receiving thread's time pattern matching may take: a share
    of every second, kept as a bucket of time that fills at that share up to
    one second's worth and empties by the time each match took. While it is
    empty no match starts: a sender of patterns can take no more of the
    thread than the share, however many it sends, and a sender of a few
    patterns now and then never meets the limit.

    The caller reads the clock and charges the time a match took afterwards.
    Not thread-safe: one receiving thread owns it. */
class MatchingBudget
{
public:
    using Clock = std::chrono::steady_clock;

    /** Matching may take a twentieth of every second. */
    static constexpr int shareOfSecond = 20;
    static constexpr Clock::duration perSecond = std::chrono::duration_cast<Clock::duration> (std::chrono::seconds (1)) / shareOfSecond;

    /** Whether a match may start at this time. */
    bool allows (Clock::time_point now) noexcept;

    /** Takes the time a match took out of the budget. */
    void charge (Clock::duration spent) noexcept;

private:
    Clock::duration left = perSecond;
    // The time up to which the budget has been filled; the rest of the time
    // since then has not added its share yet.
    Clock::time_point filledUntil {};
    bool started = false;
};

} // namespace cmachine
