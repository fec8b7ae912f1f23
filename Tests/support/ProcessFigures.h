#pragma once

namespace cmachine::testing
{

/** The process's resident memory in MiB, from /proc. */
long residentMebibytes();

/** How many threads the process runs, from /proc. */
int threadCount();

} // namespace cmachine::testing
