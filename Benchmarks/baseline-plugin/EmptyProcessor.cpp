/*
 * Builds a stereo plug-in whose constructor registers its parameters and whose callbacks then
 * leave audio, MIDI and state untouched, so a host gets a complete JUCE processor that adds no
 * work of its own. The host obtains an instance through createPluginFilter.
 */
#include "EmptyProcessor.h"

namespace cmachine::bench
{

EmptyProcessor::EmptyProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
{
    for (int index = 0; index < parameterCount; ++index)
    {
        // Padding to two digits gives every id the same length: index 3 becomes "03" and the last,
        // 23, stays "23".
        const auto id = juce::String (index).paddedLeft ('0', 2);
        // The processor owns each added parameter and deletes it, so nothing here frees them.
        addParameter (new juce::AudioParameterFloat (juce::ParameterID { id, 1 }, "parameter " + id,
                                                     juce::NormalisableRange<float> (0.0f, 1.0f), 0.5f));
    }
}

const juce::String EmptyProcessor::getName() const { return "Empty Baseline"; }
void EmptyProcessor::prepareToPlay (double, int) {}
void EmptyProcessor::releaseResources() {}
// The buffer is processed in place, so leaving it alone passes the input through.
void EmptyProcessor::processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) {}
double EmptyProcessor::getTailLengthSeconds() const { return 0.0; }
bool EmptyProcessor::acceptsMidi() const { return true; }
bool EmptyProcessor::producesMidi() const { return false; }
juce::AudioProcessorEditor* EmptyProcessor::createEditor() { return nullptr; }
bool EmptyProcessor::hasEditor() const { return false; }
int EmptyProcessor::getNumPrograms() { return 1; }
int EmptyProcessor::getCurrentProgram() { return 0; }
void EmptyProcessor::setCurrentProgram (int) {}
const juce::String EmptyProcessor::getProgramName (int) { return {}; }
void EmptyProcessor::changeProgramName (int, const juce::String&) {}
void EmptyProcessor::getStateInformation (juce::MemoryBlock&) {}
void EmptyProcessor::setStateInformation (const void*, int) {}

} // namespace cmachine::bench

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new cmachine::bench::EmptyProcessor();
}
