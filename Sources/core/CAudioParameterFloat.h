#pragma once

#include "core/ParameterGesture.h"

#include <atomic>
#include <optional>

namespace cmachine
{

/** A float host parameter that also accepts changes from the renderer link, the
    editor and MIDI, opening and closing change gestures for them. */
class CAudioParameterFloat : public juce::AudioParameterFloat
{
public:
    CAudioParameterFloat (const juce::String& parameterId, const juce::String& parameterName,
                          juce::NormalisableRange<float> valueRange, float defaultPlainValue);

    /** Sets a plain value on behalf of a non-host source. The value is clamped
        to the range; a change smaller than one interval, or a NaN, changes
        nothing. Returns the normalised value set; none when nothing changed. */
    std::optional<float> setValueWithGesture (float plainValue);

    /** The same for the audio thread: takes no lock and opens no gesture; the
        host hears of it through the processor's hand-over. */
    void setValueOnAudioThread (float plainValue) noexcept;

    /** Sets a plain value on the host's behalf, as a restore does: no gesture,
        and the listeners hear of it on the calling thread, the host's. The
        same clamping and interval rule. */
    void setValueAsHost (float plainValue);

    void tickGesture() { gesture.tick(); }
    void beginUserGesture() { gesture.beginUser(); }
    void endUserGesture() { gesture.endUser(); }
    const ParameterGesture& getGesture() const { return gesture; }
    ParameterGesture& getGesture() { return gesture; }

    /** The value reported before the most recent one. */
    float getPreviousValue() const noexcept { return previousValue.load(); }
    float getLatestValue() const noexcept { return latestValue.load(); }

    int getNumSteps() const override;

protected:
    void valueChanged (float newValue) override;

private:
    /** The normalised value that the plain value sets; none when it changes
        nothing (a NaN, or less than one interval from the current value). */
    std::optional<float> normalisedChange (float plainValue) const noexcept;

    ParameterGesture gesture { *this };
    std::atomic<float> latestValue, previousValue;
};

} // namespace cmachine
