#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace cmachine
{

/** Whether the calling thread may tell the host of a change that the host did
    not make itself: a renderer report, ADM-OSC input, the editor, a MIDI
    snapshot recall or the end of a timed gesture.

    A VST3 host takes such a change (beginEdit, performEdit, endEdit) only on
    its own UI thread. JUCE's wrapper calls the host at once when the change
    is made on JUCE's message thread, and hands a change made on any other
    thread to the host as an output parameter change of the next process()
    call, dropping its gesture. On Windows and macOS JUCE's message thread is
    the host's UI thread. On Linux it is a thread the plug-in started itself
    until the host attaches an editor to its run loop, and a host that hears
    from that thread may write its automation from a thread it does not know
    (Ardour dies of it). So a change made on a message thread that the plug-in
    started must wait for the audio thread.

    LV2's wrapper keeps every change, gesture included, for its next run()
    call, and the Standalone has no host: there any thread may.
*/
class HostThreadRule
{
public:
    explicit HostThreadRule (juce::AudioProcessor::WrapperType format) noexcept;

    /** True unless the calling thread is a message thread that the plug-in
        started and the format's wrapper would call the host from it. */
    bool mayTellHostHere() const;

private:
    const bool keepsChanges;
};

} // namespace cmachine
