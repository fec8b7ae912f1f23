#pragma once

#include <chrono>

namespace cmachine::standin
{
/** Something to do every interval, checked from a loop that wakes often. */
class Periodic
{
public:
    using Clock = std::chrono::steady_clock;

    Periodic (Clock::duration intervalToUse, Clock::time_point first) : interval (intervalToUse), next (first) {}

    /** True once per interval; a late check does not bring a burst of catching up. */
    bool isDue (Clock::time_point now)
    {
        if (now < next)
            return false;

        next = now + interval;
        return true;
    }

private:
    Clock::duration interval;
    Clock::time_point next;
};
} // namespace cmachine::standin
