#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace cmachine::testing
{

/** What a host tells an instance when it names the instance's track. */
inline juce::AudioProcessor::TrackProperties trackNamed (const juce::String& name)
{
    juce::AudioProcessor::TrackProperties properties;
    properties.name = name;
    return properties;
}

} // namespace cmachine::testing
