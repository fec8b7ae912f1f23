#pragma once

#include <atomic>
#include <cstdint>

namespace cmachine
{

/** Tells the controller's tick that something may need it: a change code
    reached a board's consumer slot, a parameter's gesture started counting
    ticks, or a value waits to be told to the host. Every such event counts one
    more; a tick that finds the count where it left it, and whose last walk
    over the instances left nothing behind, knows that no instance has
    anything to do and passes over them.

    Process-wide, like the controller. Counting is one atomic increment,
    without a lock, so the audio thread may count. */
class TickActivity
{
public:
    static void note() noexcept { count.fetch_add (1, std::memory_order_acq_rel); }

    static std::uint64_t current() noexcept { return count.load (std::memory_order_acquire); }

private:
    static std::atomic<std::uint64_t> count;
};

} // namespace cmachine
