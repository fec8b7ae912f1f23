#pragma once

#include <cstdint>
#include <string>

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

    /** The number after "key" in a /proc status file (that of the process or
        of one of its threads), or 0 where the file has no such line. */
    static std::int64_t statusField (const std::string& statusFile, const std::string& key);
};

} // namespace cmachine::bench
