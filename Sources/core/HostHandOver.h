#pragma once

#include "core/HostParameterList.h"
#include "core/HostThreadRule.h"

#include <array>
#include <atomic>
#include <thread>

namespace cmachine
{

class HostComponentHandler;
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

    Not every host takes an output parameter change into its own view of the
    parameter: a JUCE host only hands it back to the edit controller, on its
    UI thread. What went to the host that way is told once more when the host
    calls the plug-in on its UI thread (HostThreadCalls), through the host's
    component handler, within a gesture while the change's timed gesture is
    open: a third turn, on the host's own thread.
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

    /** The host's turn, as the host calls the plug-in on its UI thread: tells
        the host through its component handler of every change that waits, or
        that reached it only from the audio thread. */
    void handOverOnHostThread (HostComponentHandler& host);

    /** True while a change waits, or reached the host only from the audio
        thread: a turn on the host's thread would tell it. */
    bool waitsForHostThread() const noexcept { return anyWaiting.load() || anyUntold.load(); }

    /** True while a change waits to be told to the host. */
    bool hasWaiting() const noexcept { return anyWaiting.load(); }

    /** True on a thread that is telling the host of a change that waited
        here: the processor's own listener has heard of it already. */
    bool isHandingOverHere() const noexcept;

private:
    class HandingOver;

    template <typename Tell>
    void handOverEach (Tell&& tell);
    void noteUntold (std::size_t index) noexcept;

    const HostThreadRule rule;
    juce::AudioProcessorParameter::Listener& ownListener;
    std::array<ParameterGesture*, ParameterIndex::count> gestures {};
    std::array<std::atomic<bool>, ParameterIndex::count> waiting {};
    std::atomic<bool> anyWaiting { false };
    // What the audio thread told the host, which a host may not have taken
    // into its own view (HostThreadCalls).
    std::array<std::atomic<bool>, ParameterIndex::count> untold {};
    std::atomic<bool> anyUntold { false };
    // The message thread's last answer: while it may not tell the host, the
    // audio thread does.
    std::atomic<bool> messageThreadMayTell { true };
    // One per turn, as both turns may run at once while the answer changes.
    std::atomic<std::thread::id> audioTurnThread { std::thread::id {} };
    std::atomic<std::thread::id> messageTurnThread { std::thread::id {} };
    std::atomic<std::thread::id> hostTurnThread { std::thread::id {} };
};

} // namespace cmachine
