/*
 * Reads the process's CPU time from getrusage and its memory from the text of /proc. statusField()
 * is the shared parser, which works on any file of "key value" lines.
 */
#include "ProcessUsage.h"

#include <sys/resource.h>

#include <fstream>

namespace cmachine::bench
{

namespace
{
double secondsOf (const timeval& value)
{
    return static_cast<double> (value.tv_sec) + static_cast<double> (value.tv_usec) / 1.0e6;
}
} // namespace

double ProcessUsage::cpuSeconds()
{
    rusage usage {};
    getrusage (RUSAGE_SELF, &usage);
    return secondsOf (usage.ru_utime) + secondsOf (usage.ru_stime);
}

std::int64_t ProcessUsage::residentKib() { return statusField ("/proc/self/status", "VmRSS:"); }

std::int64_t ProcessUsage::statusField (const std::string& statusFile, const std::string& key)
{
    std::ifstream status (statusFile);
    std::string word;

    while (status >> word)
    {
        if (word == key)
        {
            std::int64_t value = 0;
            status >> value;
            return value;
        }

        // Drops the rest of the line, so that the key is compared with the first word of the next
        // one and not with a value.
        status.ignore (4096, '\n');
    }

    return 0;
}

} // namespace cmachine::bench
