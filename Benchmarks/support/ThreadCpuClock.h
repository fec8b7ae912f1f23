#pragma once

namespace cmachine::bench
{

/** The CPU time that the calling thread has used, in seconds. Other
    programs that share the machine's cores lengthen the wall time of a
    measurement but not this. */
class ThreadCpuClock
{
public:
    static double now() noexcept;
};

} // namespace cmachine::bench
