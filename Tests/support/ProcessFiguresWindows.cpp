/*
 * Gets the same two figures from Win32 calls, giving 0 when the query behind a figure fails.
 */
#include "ProcessFigures.h"

#include <windows.h>
#include <psapi.h>
#include <tlhelp32.h>

namespace cmachine::testing
{

long residentMebibytes()
{
    PROCESS_MEMORY_COUNTERS counters {};

    if (! GetProcessMemoryInfo (GetCurrentProcess(), &counters, sizeof (counters)))
        return 0;

    return static_cast<long> (counters.WorkingSetSize / (1024 * 1024));
}

int threadCount()
{
    // With this flag the process argument is ignored and the snapshot covers the threads of the
    // whole system, so the loop must compare owners.
    const auto snapshot = CreateToolhelp32Snapshot (TH32CS_SNAPTHREAD, 0);

    if (snapshot == INVALID_HANDLE_VALUE)
        return 0;

    const auto process = GetCurrentProcessId();
    auto count = 0;
    THREADENTRY32 entry {};
    // Thread32First fails unless dwSize is set beforehand.
    entry.dwSize = sizeof (entry);

    for (auto found = Thread32First (snapshot, &entry); found; found = Thread32Next (snapshot, &entry))
        count += entry.th32OwnerProcessID == process ? 1 : 0;

    CloseHandle (snapshot);
    return count;
}

} // namespace cmachine::testing
