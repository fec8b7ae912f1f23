/*
 * Maps decibels to fader values by squaring the share of the range, and back by its root.
 */
#include "editor/LayerFaderLaw.h"

#include <algorithm>
#include <cmath>

namespace cmachine::LayerFaderLaw
{

namespace
{
constexpr float span = highest - lowest;

float shareOf (float value) noexcept
{
    // Clamping also keeps the square root from a negative argument.
    return std::clamp ((value - lowest) / span, 0.0f, 1.0f);
}
} // namespace

float toFader (float decibels) noexcept
{
    const auto share = shareOf (decibels);
    return share * share * span + lowest;
}

float toDecibels (float faderValue) noexcept
{
    return std::sqrt (shareOf (faderValue)) * span + lowest;
}

} // namespace cmachine::LayerFaderLaw
