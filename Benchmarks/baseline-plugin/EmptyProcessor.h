#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace cmachine::bench
{

/** A plug-in that does nothing at all, with the buses, the MIDI input and as
    many parameters as ours (plain ones, that nothing listens to): what a host
    pays for any JUCE plug-in it loads. The parameters count because JUCE's VST3
    hosting looks at every parameter of every instance 60 times a second. */
class EmptyProcessor : public juce::AudioProcessor
{
public:
    EmptyProcessor();

    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& audio, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;
    void getStateInformation (juce::MemoryBlock& destination) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    static constexpr int parameterCount = 24;
};

} // namespace cmachine::bench
