#pragma once

#include "core/ParameterRanges.h"

namespace cmachine
{

/** How the layer-level fader spreads decibels over its travel.

    The fader runs over the level's own range, -84 to +12, but its value is a
    warped level: the fader's share of its range is the square of the level's
    share, which gives the loud end more travel. 0 dB sits at fader value -10.5.
*/
namespace LayerFaderLaw
{
constexpr float lowest = ParameterRanges::lowestLevel;
constexpr float highest = ParameterRanges::highestLevel;

/** The fader value at which a level in decibels sits. */
float toFader (float decibels) noexcept;

/** The level in decibels that a fader value stands for. */
float toDecibels (float faderValue) noexcept;
} // namespace LayerFaderLaw

} // namespace cmachine
