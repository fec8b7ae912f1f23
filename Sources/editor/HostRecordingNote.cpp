/*
 * Shows a one-line note when the plug-in runs in a format and host that lineFor has a text for;
 * otherwise the text stays empty, which also drops the tooltip and hides the label.
 */
#include "editor/HostRecordingNote.h"

#include "core/CPlugin.h"
#include "editor/Palette.h"

namespace cmachine
{

HostRecordingNote::HostRecordingNote (const CPlugin& processor)
{
    // The text has to be set before the tooltip, which is chosen by whether the line is empty.
    line.setText (lineFor (processor.wrapperType, juce::PluginHostType().type), juce::dontSendNotification);
    line.setFont (juce::Font (FontHeight::note));
    line.setTooltip (line.getText().isEmpty() ? juce::String()
                                              : "Ardour reads none of an LV2 plug-in's own changes of its controls: neither the "
                                                "automation nor the controls follow the renderer here. The plug-in's VST3 records "
                                                "them in Ardour once its window has been opened in the session.");
}

juce::String HostRecordingNote::lineFor (juce::AudioProcessor::WrapperType format, juce::PluginHostType::HostType host)
{
    // Both must match: another format in the same host, or LV2 in another host, gets no note.
    if (format == juce::AudioProcessor::wrapperType_LV2 && host == juce::PluginHostType::Ardour)
        return "Ardour records no renderer moves";

    return {};
}

void HostRecordingNote::layOut()
{
    line.setBounds (384, 394, 174, 18);
    line.setVisible (line.getText().isNotEmpty());
}

} // namespace cmachine
