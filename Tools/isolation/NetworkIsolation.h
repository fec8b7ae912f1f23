#pragma once

namespace cmachine::isolation
{

/** Moves the calling process into a network namespace of its own, with only
    the loopback interface up, unless it already runs in a namespace other than
    the machine's. Creating a plug-in instance starts service discovery, which
    sends multicast, which test runs, tools and build steps must never do on the
    machine's own interfaces.

    Call it first thing in main(), before any thread starts. Returns false when
    no isolation was possible; the caller must then not go on. */
bool isolateFromMachineNetwork();

} // namespace cmachine::isolation
