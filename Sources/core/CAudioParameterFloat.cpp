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
    previousValue.store (latestValue.load());
    latestValue.store (newValue);
}

void CAudioParameterFloat::setValueWithGesture (float plainValue)
{
    if (std::isnan (plainValue))
        return;

    const std::lock_guard<std::recursive_mutex> guard (gesture.getLock());

    const auto& valueRange = getNormalisableRange();
    const auto clamped = std::max (valueRange.start, std::min (valueRange.end, plainValue));
    const auto current = get();

    if (clamped < current + valueRange.interval && clamped > current - valueRange.interval)
        return;

    gesture.noteSourceChange();
    const auto normalised = valueRange.convertTo0to1 (clamped);
    // setValue is private in JUCE's parameter classes and public on their base.
    static_cast<juce::AudioProcessorParameter&> (*this).setValue (normalised);
    sendValueChangedMessageToListeners (normalised);
}

} // namespace cmachine
