#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <mutex>

namespace cmachine
{

/** The change gesture that a parameter opens towards the host for changes that
    do not come from the host itself (renderer link, editor, MIDI).

    A burst of such changes opens one gesture at its first change; the gesture
    closes on the ninth tick of the controller's timer after the last change. An
    editor drag opens a user gesture instead, which only the editor closes.
*/
class ParameterGesture
{
public:
    explicit ParameterGesture (juce::AudioProcessorParameter& parameterToNotify) noexcept;

    /** Held around every gesture step and the value change that goes with it. */
    std::recursive_mutex& getLock() noexcept { return gestureLock; }

    /** Called under the lock just before a source-driven value change: opens a
        gesture unless one is open, and restarts the idle count. Does nothing
        while a user gesture is open. */
    void noteSourceChange();

    /** One idle tick; closes a source gesture after the ninth. Returns at once,
        without the lock, while no source gesture counts its ticks: the timer
        ticks every parameter of every instance twenty times a second. */
    void tick();

    void beginUser();
    void endUser();

    bool isUserGestureOpen() const;
    int getIdleTicks() const;

    static constexpr int idleTicksToClose = 9;

private:
    void noteCounting();

    juce::AudioProcessorParameter& parameter;
    mutable std::recursive_mutex gestureLock;
    bool userGesture = false;
    int idleTicks = idleTicksToClose;
    // Whether a source gesture counts its ticks; written under the lock.
    std::atomic<bool> counting { false };
};

} // namespace cmachine
