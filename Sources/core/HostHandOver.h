#pragma once

#include "core/HostParameterList.h"
#include "core/HostThreadRule.h"

#include <array>
#include <atomic>
#include <thread>

namespace cmachine
{

class ParameterGesture;

/** The changes of one processor's parameters that wait to be told to the host.

    A change that the host did not make is set at once, and the processor's
    own listener hears of it at once, so that the renderer link and the editor
    see it; only the host's notification waits here when the thread that made
    the change may not tell the host (HostThreadRule), or when that thread is
    the audio thread, which must not wait for the parameter's gesture lock.
    What waits is one flag per parameter: the host hears the value the
    parameter has when it is told, the latest one.

    Two threads tell the host of what waits: the message thread, once it may
    (then within a timed gesture, as any other source change), and the audio
    thread at the end of each block while the message thread may not (then as
    the format carries a change from there: for VST3, an output parameter
    change without a gesture). The audio thread's turn takes no lock of the
    plug-in's and allocates nothing.
*/
class HostHandOver
{
public:
    HostHandOver (juce::AudioProcessor::WrapperType format, juce::AudioProcessorParameter::Listener& ownListener) noexcept;

    /** Makes the parameter at the index one whose changes may wait here. */
    void add (int index, ParameterGesture& gesture) noexcept;

    /** Whether the calling thread may tell the host now; on a thread that may
        not, the message thread's turns stop until it may again. */
    bool mayTellHostHere() noexcept;

    /** The parameter at the index has just been set to the normalised value:
        the processor's own listener hears of it now, the host later. */
    void hold (int index, float normalised) noexcept;

    /** The audio thread's turn, at the end of a block. */
    void handOverOnAudioThread() noexcept;

    /** The message thread's turn, on each tick of the controller. */
    void handOverOnMessageThread();

    /** True while a change waits to be told to the host. */
    bool hasWaiting() const noexcept { return anyWaiting.load(); }

    /** True on a thread that is telling the host of a change that waited
        here: the processor's own listener has heard of it already. */
    bool isHandingOverHere() const noexcept;

private:
    class HandingOver;

    void handOverEach (void (*tell) (ParameterGesture&));

    const HostThreadRule rule;
    juce::AudioProcessorParameter::Listener& ownListener;
    std::array<ParameterGesture*, ParameterIndex::count> gestures {};
    std::array<std::atomic<bool>, ParameterIndex::count> waiting {};
    std::atomic<bool> anyWaiting { false };
    // The message thread's last answer: while it may not tell the host, the
    // audio thread does.
    std::atomic<bool> messageThreadMayTell { true };
    // One per turn, as both turns may run at once while the answer changes.
    std::atomic<std::thread::id> audioTurnThread { std::thread::id {} };
    std::atomic<std::thread::id> messageTurnThread { std::thread::id {} };
};

} // namespace cmachine
