#pragma once

#include "core/ParameterGesture.h"

#include <atomic>
#include <optional>

namespace cmachine
{

/** A choice host parameter that also accepts changes from the renderer link and
    the editor, with change gestures for them. There is no user gesture: a
    choice changes in one step. */
class CAudioParameterChoice : public juce::AudioParameterChoice
{
public:
    CAudioParameterChoice (const juce::String& parameterId, const juce::String& parameterName,
                           const juce::StringArray& choiceTexts);

    /** Selects the choice whose index is the value truncated toward zero; an
        index beyond the list selects its nearest end, a NaN changes nothing.
        Returns the normalised value set; none when nothing changed. */
    std::optional<float> setValueWithGesture (float index);

    /** Selects a choice on the host's behalf, as a restore does: no gesture,
        and the listeners hear of it on the calling thread, the host's. */
    void setValueAsHost (float index);

    void tickGesture() { gesture.tick(); }
    const ParameterGesture& getGesture() const { return gesture; }
    ParameterGesture& getGesture() { return gesture; }

    int getPreviousValue() const noexcept { return previousValue.load(); }
    int getLatestValue() const noexcept { return latestValue.load(); }

protected:
    void valueChanged (int newIndex) override;

private:
    /** The normalised value that the index selects; none when it changes nothing. */
    std::optional<float> normalisedChange (float index) const;

    ParameterGesture gesture { *this };
    std::atomic<int> latestValue { 0 }, previousValue { 0 };
};

} // namespace cmachine
