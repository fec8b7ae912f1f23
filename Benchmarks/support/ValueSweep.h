#pragma once

#include "ObjectInstances.h"

namespace cmachine::bench
{

/** Moves every value of an instance that travels to the renderer, as a host's
    automation does: each call writes the other of two sets of values, so every
    value really changes. The object number and "osc on" stay as they are. */
class ValueSweep
{
public:
    void changeEveryValue (const ObjectInstances& instances);

    /** The datagrams one tick sends for an instance whose every value changed:
        both positions, the request that a layer change brings, and one per value. */
    static constexpr int datagramsPerInstance = 17;

private:
    bool second = false;
};

} // namespace cmachine::bench
