#include "ProcessUsage.h"

#include <sys/resource.h>

#include <fstream>
#include <string>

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

std::int64_t ProcessUsage::residentKib()
{
    std::ifstream status ("/proc/self/status");
    std::string key;

    while (status >> key)
    {
        if (key == "VmRSS:")
        {
            std::int64_t kib = 0;
            status >> kib;
            return kib;
        }

        status.ignore (4096, '\n');
    }

    return 0;
}

} // namespace cmachine::bench
