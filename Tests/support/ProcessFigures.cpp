/*
 * Reads the calling process's own memory and thread figures afresh from Linux's /proc on each
 * call.
 */
#include "ProcessFigures.h"

#include <dirent.h>
#include <unistd.h>

#include <fstream>

namespace cmachine::testing
{

long residentMebibytes()
{
    std::ifstream statm ("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    // statm counts in pages: 25600 resident pages of 4096 bytes give 100 MiB, rounded down.
    return resident * sysconf (_SC_PAGESIZE) / (1024 * 1024);
}

int threadCount()
{
    auto count = 0;

    if (auto* tasks = opendir ("/proc/self/task"))
    {
        // Each thread has one numbered entry here; the dot test leaves out "." and "..".
        while (const auto* entry = readdir (tasks))
            count += entry->d_name[0] != '.' ? 1 : 0;

        closedir (tasks);
    }

    return count;
}

} // namespace cmachine::testing
