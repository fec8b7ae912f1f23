#pragma once

#include "core/ParameterGesture.h"

#include <atomic>

namespace cmachine
{

/** A float host parameter that also accepts changes from the renderer link, the
    editor and MIDI, opening and closing change gestures for them. */
class CAudioParameterFloat : public juce::AudioParameterFloat
{
public:
    CAudioParameterFloat (const juce::String& parameterId, const juce::String& parameterName,
                          juce::NormalisableRange<float> valueRange, float defaultPlainValue);

    /** Sets a plain value on behalf of a non-host source. The value is clamped to
        the range; a change smaller than one interval, or a NaN, changes nothing. */
    void setValueWithGesture (float plainValue);

    void tickGesture() { gesture.tick(); }
    void beginUserGesture() { gesture.beginUser(); }
    void endUserGesture() { gesture.endUser(); }
    const ParameterGesture& getGesture() const { return gesture; }

    /** The value reported before the most recent one. */
    float getPreviousValue() const noexcept { return previousValue.load(); }
    float getLatestValue() const noexcept { return latestValue.load(); }

    int getNumSteps() const override;

protected:
    void valueChanged (float newValue) override;

private:
    ParameterGesture gesture { *this };
    std::atomic<float> latestValue, previousValue;
};

} // namespace cmachine
