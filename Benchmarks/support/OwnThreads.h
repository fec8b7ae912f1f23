#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace cmachine::bench
{

/** The threads of this process that the plug-in started, told from the
    host's by the names the plug-in gives them, and what each has used so far:
    its CPU time (the thread's own CPU clock, to the nanosecond) and its
    voluntary context switches, which count how often it went to sleep and so
    how often it woke up. */
class OwnThreads
{
public:
    struct Reading
    {
        std::string name;
        double cpuSeconds = 0.0;
        std::int64_t voluntarySwitches = 0;
    };

    /** Every thread of the plug-in's that runs now, by thread id. */
    using Readings = std::map<int, Reading>;

    static Readings read();

    /** What the plug-in's threads did between two readings, summed per name:
        a thread that started in between counts from zero, one that ended in
        between is missing. */
    struct Usage
    {
        int threads = 0;
        double cpuSeconds = 0.0;
        std::int64_t wakeUps = 0;
    };

    static std::map<std::string, Usage> between (const Readings& before, const Readings& after);

    /** Whether a thread of this name is the plug-in's. */
    static bool isOurs (const std::string& name);

    /** The id of a thread of the plug-in's that runs now with this name, or 0. */
    static int find (const std::string& name);

    /** What the thread has used so far of its own CPU clock. */
    static double cpuSecondsOf (int tid);
};

} // namespace cmachine::bench
