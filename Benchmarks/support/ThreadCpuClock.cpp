/*
 * Turns the calling thread's CPU clock into seconds; subtract only readings taken on the same
 * thread.
 */
#include "ThreadCpuClock.h"

#include <ctime>

namespace cmachine::bench
{

double ThreadCpuClock::now() noexcept
{
    timespec time {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &time);
    return static_cast<double> (time.tv_sec) + static_cast<double> (time.tv_nsec) / 1.0e9;
}

} // namespace cmachine::bench
