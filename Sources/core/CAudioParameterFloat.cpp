/*
 * Turns plain values from several kinds of caller into changes of one float host parameter. The
 * three setters share normalisedChange(), which drops what would change nothing, and differ in how
 * the rest reaches the host: with a gesture, by the gesture's lock-free path, or directly.
 */
#include "core/CAudioParameterFloat.h"

#include <cmath>

namespace cmachine
{

CAudioParameterFloat::CAudioParameterFloat (const juce::String& parameterId, const juce::String& parameterName,
                                            juce::NormalisableRange<float> valueRange, float defaultPlainValue)
    : juce::AudioParameterFloat (juce::ParameterID { parameterId, 0 }, parameterName, valueRange, defaultPlainValue),
      latestValue (defaultPlainValue),
      previousValue (defaultPlainValue)
{
}

int CAudioParameterFloat::getNumSteps() const
{
    return 2047;
}

void CAudioParameterFloat::valueChanged (float newValue)
{
    // The latest value has to move over before it is overwritten, or both would hold the new one.
    previousValue.store (latestValue.load());
    latestValue.store (newValue);
}

std::optional<float> CAudioParameterFloat::setValueWithGesture (float plainValue)
{
    return gesture.applySourceChangeOf ([this, plainValue] { return normalisedChange (plainValue); });
}

void CAudioParameterFloat::setValueOnAudioThread (float plainValue) noexcept
{
    if (const auto normalised = normalisedChange (plainValue))
        gesture.applyAudioThreadChange (*normalised);
}

void CAudioParameterFloat::setValueAsHost (float plainValue)
{
    if (const auto normalised = normalisedChange (plainValue))
        setValueNotifyingHost (*normalised);
}

std::optional<float> CAudioParameterFloat::normalisedChange (float plainValue) const noexcept
{
    if (std::isnan (plainValue))
        return {};

    const auto& valueRange = getNormalisableRange();
    const auto clamped = std::max (valueRange.start, std::min (valueRange.end, plainValue));
    const auto current = get();

    // With interval 1 and current value 5, 5.9 is dropped but 6 and 4 pass: a step of exactly one
    // interval counts.
    if (clamped < current + valueRange.interval && clamped > current - valueRange.interval)
        return {};

    return valueRange.convertTo0to1 (clamped);
}

} // namespace cmachine
