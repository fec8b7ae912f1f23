/*
 * Listens to each instance's x parameter for as long as it lives, keeping a running count and the
 * latest change's time.
 */
#include "AppliedPositionCounter.h"

namespace cmachine::bench
{

AppliedPositionCounter::AppliedPositionCounter (const ObjectInstances& instancesToWatch)
    : instances (instancesToWatch)
{
    for (int index = 0; index < instances.size(); ++index)
        instances[index].getParameters()[ParameterIndex::x]->addListener (this);
}

AppliedPositionCounter::~AppliedPositionCounter()
{
    // The instances must outlive this object, which holds only a reference.
    for (int index = 0; index < instances.size(); ++index)
        instances[index].getParameters()[ParameterIndex::x]->removeListener (this);
}

std::chrono::steady_clock::time_point AppliedPositionCounter::getLatest() const
{
    return std::chrono::steady_clock::time_point (std::chrono::steady_clock::duration (latest.load()));
}

void AppliedPositionCounter::parameterValueChanged (int, float)
{
    // Stored before the count rises, so a reader who sees the new count finds its time already
    // there.
    latest.store (std::chrono::steady_clock::now().time_since_epoch().count());
    ++count;
}

void AppliedPositionCounter::parameterGestureChanged (int, bool) {}

} // namespace cmachine::bench
