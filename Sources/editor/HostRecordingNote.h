#pragma once

#include "editor/CLabel.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace cmachine
{

/** A short line at the foot of the knobs, shown where the editor can tell
    that the host records none of the renderer's moves, with a tooltip that
    says why and what records them.

    So far one host is known to: Ardour, which reads none of an LV2's own
    changes of its controls, so that neither its automation nor its controls
    follow the renderer there. Elsewhere the line stays hidden: a host may
    record what it hears.
*/
class CPlugin;

class HostRecordingNote
{
public:
    /** The note for the processor's format in the host that runs this process. */
    explicit HostRecordingNote (const CPlugin& processor);

    /** The line for the format in the host; empty where the host may record. */
    static juce::String lineFor (juce::AudioProcessor::WrapperType format, juce::PluginHostType::HostType host);

    /** Places the line in the editor's coordinates, and shows it only with a text. */
    void layOut();

    CLabel line { "recording note", {} };
};

} // namespace cmachine
