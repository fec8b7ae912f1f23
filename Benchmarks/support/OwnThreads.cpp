#include "OwnThreads.h"

#include "ProcessUsage.h"

#include <cstdlib>
#include <ctime>
#include <dirent.h>
#include <fstream>
#include <memory>
#include <string>

namespace cmachine::bench
{

namespace
{
std::string taskFile (int tid, const char* file)
{
    return "/proc/self/task/" + std::to_string (tid) + "/" + file;
}

std::string nameOf (int tid)
{
    std::ifstream comm (taskFile (tid, "comm"));
    std::string name;
    std::getline (comm, name);
    return name;
}

std::int64_t voluntarySwitchesOf (int tid)
{
    return ProcessUsage::statusField (taskFile (tid, "status"), "voluntary_ctxt_switches:");
}

} // namespace

/** The thread's CPU clock. The kernel gives every thread of the calling
    process one, encoded from its id as pthread_getcpuclockid encodes it
    (scheduler clock, per thread): it counts nanoseconds, where the times in
    /proc's stat file count 10 ms ticks, too coarse for a thread that runs for
    microseconds a few times a second. */
double OwnThreads::cpuSecondsOf (int tid)
{
    const auto clock = static_cast<clockid_t> ((~static_cast<unsigned> (tid) << 3) | 6u);
    timespec time {};

    if (clock_gettime (clock, &time) != 0)
        return 0.0;

    return static_cast<double> (time.tv_sec) + static_cast<double> (time.tv_nsec) / 1.0e9;
}

int OwnThreads::find (const std::string& name)
{
    for (const auto& [tid, reading] : read())
        if (reading.name == name)
            return tid;

    return 0;
}

bool OwnThreads::isOurs (const std::string& name)
{
    return name.rfind ("cm ", 0) == 0;
}

OwnThreads::Readings OwnThreads::read()
{
    Readings readings;
    const std::unique_ptr<DIR, int (*) (DIR*)> tasks (opendir ("/proc/self/task"), closedir);

    if (tasks == nullptr)
        return readings;

    while (const auto* entry = readdir (tasks.get()))
    {
        const auto tid = std::atoi (entry->d_name);

        if (tid <= 0)
            continue;

        auto name = nameOf (tid);

        if (isOurs (name))
            readings[tid] = { std::move (name), cpuSecondsOf (tid), voluntarySwitchesOf (tid) };
    }

    return readings;
}

std::map<std::string, OwnThreads::Usage> OwnThreads::between (const Readings& before, const Readings& after)
{
    std::map<std::string, Usage> usage;

    for (const auto& [tid, reading] : after)
    {
        const auto earlier = before.find (tid);
        const auto started = earlier == before.end() || earlier->second.name != reading.name;
        auto& sum = usage[reading.name];
        ++sum.threads;
        sum.cpuSeconds += reading.cpuSeconds - (started ? 0.0 : earlier->second.cpuSeconds);
        sum.wakeUps += reading.voluntarySwitches - (started ? 0 : earlier->second.voluntarySwitches);
    }

    return usage;
}

} // namespace cmachine::bench
