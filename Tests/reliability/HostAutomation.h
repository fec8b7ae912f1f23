#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace cmachine::testing
{

/** Writes a parameter the way JUCE's plug-in wrappers apply a host's automation:
    a normalised value that differs from the current one is set and the
    parameter's listeners are told, on the calling thread, with no gesture.
    Hosts do this on their audio thread while processing and on the message
    thread from their own editors. */
inline void writeAsHost (juce::AudioProcessorParameter& parameter, float normalisedValue)
{
    if (parameter.getValue() != normalisedValue)
        parameter.setValueNotifyingHost (normalisedValue);
}

/** The parameter at the index, as the host sees it: indices are always 0 to 23. */
inline juce::AudioProcessorParameter& hostParameter (juce::AudioProcessor& processor, int index)
{
    return *processor.getParameters().getUnchecked (index);
}

} // namespace cmachine::testing
