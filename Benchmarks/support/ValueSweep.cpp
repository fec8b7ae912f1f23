/*
 * Writes one of two fixed value sets to all the instances it is given, switching sets on each
 * call. The switch belongs to the sweep and not to the instances, so the same sweep object has to
 * be used for successive calls on them.
 */
#include "ValueSweep.h"

namespace cmachine::bench
{

namespace
{
namespace P = ParameterIndex;

struct SweptValue
{
    int index;
    float first, second;
};

// The two values of a row must differ, or a call would leave that parameter as it was.
const SweptValue sweptValues[] {
    // clang-format off
    { P::x, 0.25f, 0.75f },            { P::y, 0.25f, 0.75f },           { P::z, 0.25f, 0.75f },
    { P::layerNumber, 1.0f, 2.0f },    { P::layerLevel, -6.0f, -12.0f }, { P::layerOn, 0.0f, 1.0f },
    { P::width, 0.5f, 1.5f },          { P::renderMode, 1.0f, 2.0f },    { P::reverbLevel, -20.0f, -30.0f },
    { P::reverbOn, 0.0f, 1.0f },       { P::curvePosition, 0.2f, 0.8f }, { P::space, 1.0f, 3.0f },
    { P::pairOn, 1.0f, 0.0f },         { P::spread, 0.4f, 1.6f },        { P::coordinate, 1.0f, 0.0f },
    { P::masterLevel, -3.0f, -9.0f },  { P::masterOn, 1.0f, 0.0f },      { P::snapshotRewrite, 1.0f, 0.0f },
    { P::snapshotNumber, 3.0f, 5.0f }, { P::x2, 0.3f, 0.6f },            { P::y2, 0.3f, 0.6f },
    { P::z2, 0.3f, 0.6f },
    // clang-format on
};
} // namespace

void ValueSweep::changeEveryValue (const ObjectInstances& instances)
{
    // Flipped once, before the loops, so that all instances get the same set. It starts false, so
    // P::x receives 0.75, then 0.25, then 0.75 again.
    second = ! second;

    for (int instance = 0; instance < instances.size(); ++instance)
        for (const auto& value : sweptValues)
            instances[instance].setParameterValue (ChangeSource::host, value.index, second ? value.second : value.first);
}

} // namespace cmachine::bench
