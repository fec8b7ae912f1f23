#pragma once

namespace cmachine::testing
{

/** The process's resident memory (on Windows its working set) in MiB. */
long residentMebibytes();

/** How many threads the process runs. */
int threadCount();

} // namespace cmachine::testing
