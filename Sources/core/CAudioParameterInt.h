#pragma once

#include "core/ParameterGesture.h"

#include <atomic>
#include <optional>

namespace cmachine
{

/** A two-state (0..1) host parameter that also accepts changes from the
    renderer link, the editor and MIDI, with change gestures for them. */
class CAudioParameterInt : public juce::AudioParameterInt
{
public:
    CAudioParameterInt (const juce::String& parameterId, const juce::String& parameterName, int initialValue);

    /** Sets the value on behalf of a non-host source; values beyond the range
        select its nearest end. Returns the normalised value set; none when
        nothing changed. */
    std::optional<float> setValueWithGesture (int newValue);

    /** Sets the value on the host's behalf, as a restore does: no gesture, and
        the listeners hear of it on the calling thread, the host's. */
    void setValueAsHost (int newValue);

    void tickGesture() { gesture.tick(); }
    void beginUserGesture() { gesture.beginUser(); }
    void endUserGesture() { gesture.endUser(); }
    const ParameterGesture& getGesture() const { return gesture; }
    ParameterGesture& getGesture() { return gesture; }

    int getPreviousValue() const noexcept { return previousValue.load(); }
    int getLatestValue() const noexcept { return latestValue.load(); }

    int getNumSteps() const override;

protected:
    void valueChanged (int newValue) override;

private:
    /** The normalised value that the integer sets; none when it changes nothing. */
    std::optional<float> normalisedChange (int newValue) const noexcept;

    ParameterGesture gesture { *this };
    std::atomic<int> latestValue, previousValue;
};

} // namespace cmachine
