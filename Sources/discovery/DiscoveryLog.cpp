/*
 * Sends each engine line to the installed gate, or to standard output while none was ever
 * installed. One mutex guards the shared gate pointer and the installed flag.
 */
#include "discovery/DiscoveryLog.h"

#include <cstdio>
#include <mutex>

namespace cmachine
{
namespace
{
struct LogState
{
    std::mutex lock;
    std::shared_ptr<LineGate> gate;
    // Stays true after uninstall, so a null gate then means that lines are dropped.
    bool installed = false;
};

// Never destroyed: engine threads of a handler that outlives static
// destruction may still emit.
LogState& logState()
{
    static auto* state = new LogState();
    return *state;
}
} // namespace

void DiscoveryLog::emitLogLine (const std::string& line)
{
    auto& state = logState();
    std::shared_ptr<LineGate> gate;

    {
        const std::lock_guard<std::mutex> lock (state.lock);

        if (! state.installed)
        {
            std::fwrite (line.data(), 1, line.size(), stdout);
            std::fputs ("\n", stdout);
            return;
        }

        // The copy keeps the gate alive while it delivers without the lock, so a receiver that
        // emits a line itself does not block here.
        gate = state.gate;
    }

    if (gate != nullptr)
        gate->deliver (line);
}

void DiscoveryLog::install (std::shared_ptr<LineGate> gate)
{
    auto& state = logState();
    const std::lock_guard<std::mutex> lock (state.lock);
    state.gate = std::move (gate);
    state.installed = true;
}

void DiscoveryLog::uninstall (const LineGate& gate)
{
    auto& state = logState();
    const std::lock_guard<std::mutex> lock (state.lock);

    if (state.gate.get() == &gate)
        state.gate.reset();
}
} // namespace cmachine
