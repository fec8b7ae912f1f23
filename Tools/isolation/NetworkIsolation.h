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

/** Moves the calling process into a new network namespace with only the
    loopback interface up, whatever namespace it runs in: test programs that
    run side by side then never see each other's multicast nor compete for the
    plug-in's ports. (Windows has no namespaces: there it checks, as
    isolateFromMachineNetwork() does, that only loopback is in sight.)

    Call it first thing in main(), before any thread starts. Returns false when
    no namespace could be made; the caller must then not go on. */
bool isolateInNetworkOfItsOwn();

} // namespace cmachine::isolation
