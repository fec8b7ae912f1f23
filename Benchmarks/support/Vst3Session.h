#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <vector>

namespace cmachine::bench
{

/** Instances of one VST3 plug-in, loaded through JUCE's VST3 hosting as a
    host loads them into a session, and made ready to play. */
class Vst3Session
{
public:
    /** The bundle is the ".vst3" directory. */
    explicit Vst3Session (const juce::File& bundle);

    /** Loads and prepares one more instance; false when it cannot be loaded. */
    bool addInstance();

    int size() const noexcept { return static_cast<int> (instances.size()); }

    static constexpr double sampleRate = 48000.0;
    static constexpr int blockSize = 512;

private:
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> descriptions;
    std::vector<std::unique_ptr<juce::AudioPluginInstance>> instances;
};

} // namespace cmachine::bench
