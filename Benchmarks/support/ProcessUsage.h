#pragma once

#include <cstdint>

namespace cmachine::bench
{

/** What the calling process has used of the machine so far. */
class ProcessUsage
{
public:
    /** CPU time of all the process's threads, user and system, in seconds. */
    static double cpuSeconds();

    /** The process's resident memory, in KiB. */
    static std::int64_t residentKib();
};

} // namespace cmachine::bench
