#include "core/CAudioParameterInt.h"

namespace cmachine
{

CAudioParameterInt::CAudioParameterInt (const juce::String& parameterId, const juce::String& parameterName, int initialValue)
    : juce::AudioParameterInt (juce::ParameterID { parameterId, 0 }, parameterName, 0, 1, initialValue),
      latestValue (initialValue),
      previousValue (initialValue)
{
}

int CAudioParameterInt::getNumSteps() const
{
    return 2047;
}

void CAudioParameterInt::valueChanged (int newValue)
{
    previousValue.store (latestValue.load());
    latestValue.store (newValue);
}

std::optional<float> CAudioParameterInt::setValueWithGesture (int newValue)
{
    return gesture.applySourceChangeOf ([this, newValue] { return normalisedChange (newValue); });
}

void CAudioParameterInt::setValueAsHost (int newValue)
{
    if (const auto normalised = normalisedChange (newValue))
        setValueNotifyingHost (*normalised);
}

std::optional<float> CAudioParameterInt::normalisedChange (int newValue) const noexcept
{
    // The host is told a normalised value, so the integer is brought into the
    // range first; asking for a value beyond the end that is set changes nothing.
    const auto& valueRange = getNormalisableRange();
    const auto wanted = juce::jlimit (static_cast<int> (valueRange.start), static_cast<int> (valueRange.end), newValue);

    if (wanted == get())
        return {};

    return valueRange.convertTo0to1 (static_cast<float> (wanted));
}

} // namespace cmachine
