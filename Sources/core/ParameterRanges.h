#pragma once

namespace cmachine
{

/** Ranges that several parts of the plug-in must agree on: the parameters
    that hold the values, the editor's fields and fader that show them, and
    ADM-OSC's mapping of them. */
namespace ParameterRanges
{
/** Every level in decibels: the layer's, the reverb's and the master's. */
constexpr float lowestLevel = -84.0f;
constexpr float highestLevel = 12.0f;

/** Width and spread run from 0 to this. */
constexpr float widestWidth = 2.0f;
} // namespace ParameterRanges

} // namespace cmachine
