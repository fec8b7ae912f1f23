#pragma once

#include <chrono>
#include <cstdint>

namespace cmachine
{
/** At most so many of something in each second: what a peer may make a
    process do is bounded per second, whatever it sends. */
class RateBudget
{
public:
    using Clock = std::chrono::steady_clock;

    explicit RateBudget (std::uint32_t perSecond) noexcept : limit (perSecond) {}

    /** Takes one from this second's budget; false when it is spent. */
    bool take (Clock::time_point now) noexcept
    {
        if (now - windowStart >= std::chrono::seconds (1))
        {
            windowStart = now;
            used = 0;
        }

        if (used >= limit)
            return false;

        ++used;
        return true;
    }

private:
    std::uint32_t limit;
    std::uint32_t used = 0;
    Clock::time_point windowStart {};
};
} // namespace cmachine
