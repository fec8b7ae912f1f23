#include "core/CAudioParameterChoice.h"

#include <cmath>

namespace cmachine
{

CAudioParameterChoice::CAudioParameterChoice (const juce::String& parameterId, const juce::String& parameterName,
                                              const juce::StringArray& choiceTexts)
    : juce::AudioParameterChoice (juce::ParameterID { parameterId, 0 }, parameterName, choiceTexts, 0)
{
}

void CAudioParameterChoice::valueChanged (int newIndex)
{
    previousValue.store (latestValue.load());
    latestValue.store (newIndex);
}

std::optional<float> CAudioParameterChoice::setValueWithGesture (float index)
{
    return gesture.applySourceChangeOf ([this, index] { return normalisedChange (index); });
}

void CAudioParameterChoice::setValueAsHost (float index)
{
    if (const auto normalised = normalisedChange (index))
        setValueNotifyingHost (*normalised);
}

std::optional<float> CAudioParameterChoice::normalisedChange (float index) const
{
    if (std::isnan (index))
        return {};

    // Bounded before the conversion to int, which is undefined beyond int's
    // range, and before the comparison, so that asking for an index beyond the
    // list while its end is selected changes nothing.
    const auto lastIndex = choices.size() - 1;
    const auto wanted = static_cast<int> (juce::jlimit (0.0f, static_cast<float> (lastIndex), std::trunc (index)));

    if (wanted == getIndex())
        return {};

    return static_cast<float> (wanted) / static_cast<float> (lastIndex);
}

} // namespace cmachine
