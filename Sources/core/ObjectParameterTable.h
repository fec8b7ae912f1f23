#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace cmachine
{

/** One row of the ObjectParameterTable: how the editor names and ranges a
    control, and which change code a change of that quantity posts. */
struct ParameterDescriptor
{
    // clang-format off
    juce::String group;       ///< "01", "02", "03" for the x, y, z rows, "05" for other object rows
    juce::String id;
    juce::String name;
    int type = 0;             ///< 0 continuous, 1 whole number or list, 2 two-state
    bool flag = false;        ///< false only for "object number" and "grabbed ball"
    juce::NormalisableRange<float> range { 0.0f, 1.0f, 0.0f, 1.0f };
    float defaultValue = 0.0f;
    juce::StringArray choices;
    int changeCode = 0;
    // clang-format on
};

/** The constant table of entries 0 to 28 (17 to 20 have no row). Its rows are
    not the host parameters: steps, names and choice texts differ in places. */
class ObjectParameterTable
{
public:
    static constexpr int firstEntry = 0;
    static constexpr int lastEntry = 28;

    /** A copy of the row, or the empty descriptor for an entry without one. */
    static ParameterDescriptor get (int entry);
};

/** A copy of the row stored under the entry number, or the empty descriptor. */
ParameterDescriptor getParameterDescriptor (int entry);

} // namespace cmachine
