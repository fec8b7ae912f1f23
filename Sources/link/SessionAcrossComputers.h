#pragma once

#include "link/RendererDiscovery.h"
#include "link/SessionAnnouncer.h"
#include "session/ComputerRecord.h"
#include "session/SessionEngine.h"

#include <cstdint>
#include <vector>

namespace cmachine
{

/** This computer's part in the session across computers, once a tick of the
    controller. While this host process speaks for the computer (its session's
    hub, or alone), it announces through discovery which objects the
    computer's instances drive with "osc on" (SessionAnnouncer), in every host
    process of the computer, and hands what discovery hears the other
    computers announce to the computer's session, which tells its other host
    processes. What another computer says is only shown and counted: nothing
    of it reaches a parameter.

    Only the controller's tick calls it, under the controller's registry
    lock and without its link lock. */
class SessionAcrossComputers
{
public:
    SessionAcrossComputers (SessionEngine& session, RendererDiscovery& discovery);

    void tick();

    /** Discovery's table of the other computers is read this often, in ticks. */
    static constexpr int heardTicks = 5;

private:
    void announce();
    void passOnHeard();

    SessionEngine& session;
    RendererDiscovery& discovery;
    SessionAnnouncer announcer;
    std::uint64_t drivenRevision = ~0ull;
    std::vector<int> driven;
    // What discovery told last: the session hears only of a change, so what
    // it holds stays until discovery hears otherwise.
    std::vector<ComputerRecord> heard;
    int ticksSinceHeard = 0;
};

} // namespace cmachine
