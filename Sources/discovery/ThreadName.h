#pragma once

namespace cmachine
{

/** Names the calling thread, so that a profiler or the idle benchmark can
    tell the plug-in's threads from the host's. At most 15 characters: longer
    names are refused by Linux and the thread would keep its parent's name. */
void nameCurrentThread (const char* name) noexcept;

} // namespace cmachine
