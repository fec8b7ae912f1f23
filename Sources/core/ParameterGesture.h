#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <mutex>
#include <optional>

namespace cmachine
{

class HostComponentHandler;
class HostHandOver;

/** What a parameter tells the host about changes that do not come from the
    host itself (renderer link, editor, MIDI): the change gestures and the
    values.

    A burst of such changes opens one gesture at its first change; the gesture
    closes on the ninth tick of the controller's timer after the last change. An
    editor drag opens a user gesture instead, which only the editor closes.

    A parameter of a processor routes what it tells the host through the
    processor's HostHandOver, which says whether the calling thread may tell
    the host; where it may not, the value waits there and no gesture reaches
    the host. A parameter on its own tells the host at once.
*/
class ParameterGesture
{
public:
    explicit ParameterGesture (juce::AudioProcessorParameter& parameterToNotify) noexcept;

    /** Routes the host's notifications through the processor's hand-over. */
    void routeThrough (HostHandOver& handOver) noexcept { hostHandOver = &handOver; }

    /** Held around every gesture step and the value change that goes with it. */
    std::recursive_mutex& getLock() noexcept { return gestureLock; }

    /** Opens a gesture unless one is open, and restarts the idle count. Does
        nothing while a user gesture is open. Called under the lock. */
    void noteSourceChange();

    /** A source-driven change of the parameter, under the lock: the change
        works out the normalised value (a std::optional<float>, none when
        nothing changes) with the lock held; then the gesture step, the value,
        and the host told of it now or through the hand-over. Returns the
        normalised value set, if any. */
    template <typename Change>
    std::optional<float> applySourceChangeOf (Change&& change)
    {
        const std::lock_guard<std::recursive_mutex> guard (gestureLock);
        const std::optional<float> normalised = change();

        if (normalised)
            applySourceChange (*normalised);

        return normalised;
    }

    /** The same from the audio thread, without the lock and without a
        gesture: the value now, the host through the hand-over. */
    void applyAudioThreadChange (float normalised) noexcept;

    /** One idle tick; closes a source gesture after the ninth. Returns at once,
        without the lock, while no source gesture counts its ticks: the timer
        ticks every parameter of every instance twenty times a second. */
    void tick();

    void beginUser();
    void endUser();

    /** Ends a source gesture that is open, at once, as the editor closes: on
        Linux the host's UI thread may stop being one that can tell the host
        with it, and an end dropped later would leave the host touching. */
    void endSource();

    bool isUserGestureOpen() const;

    /** True while a source gesture counts the ticks towards its close. */
    bool isCounting() const noexcept { return counting.load(); }
    int getIdleTicks() const;

    /** The hand-over's turns: the parameter's current value, on the audio
        thread as it is, on the message thread within a source gesture, and on
        the host's UI thread as an edit through the host's component handler,
        within a gesture of its own while a source gesture is open. */
    void tellCurrentValue();
    void tellCurrentValueWithinGesture();
    void tellCurrentValueAsHostEdit (HostComponentHandler& host);

    static constexpr int idleTicksToClose = 9;

private:
    void applySourceChange (float normalised); // under the lock
    bool mayTellHostHere() const;
    void tellValue (float normalised);
    void beginHostGesture();
    void endHostGesture();
    void noteCounting();

    juce::AudioProcessorParameter& parameter;
    HostHandOver* hostHandOver = nullptr;
    mutable std::recursive_mutex gestureLock;
    bool userGesture = false;
    // Whether the host heard a gesture begin that it has not heard end: a
    // gesture that opened where the host could not be told never ends there.
    bool hostGestureOpen = false;
    int idleTicks = idleTicksToClose;
    // Whether a source gesture counts its ticks; written under the lock.
    std::atomic<bool> counting { false };
};

} // namespace cmachine
