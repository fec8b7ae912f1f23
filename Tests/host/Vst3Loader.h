#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>

namespace cmachine::testing
{

/** The VST3 bundle under test: the one this build made, or, when the
    environment variable CM_VST3_BUNDLE names one, that one alone (an installed
    copy, so that the tests load the plug-in from where a package put it). */
juce::File vst3BundleUnderTest();

/** The module file inside the bundle under test. */
juce::File builtVst3Module();

/** An instance of the VST3 under test, created through JUCE's VST3 hosting. */
std::unique_ptr<juce::AudioPluginInstance> loadBuiltVst3();

/** A host-side state for the VST3 whose component state is our own record,
    with the given renderer address and object number. */
juce::MemoryBlock makeStateRecord (const juce::String& rendererAddress, int objectNumber);

/** A host-side state for the VST3 whose component state is the given one. */
juce::MemoryBlock hostStateOf (const juce::MemoryBlock& component);

/** Our record inside a host-side VST3 state, or nothing. */
std::optional<juce::MemoryBlock> componentStateOf (const juce::MemoryBlock& hostState);

/** Restores the host-side state into an instance in a new process, saves it
    again there, and returns the renderer address of that saved record. */
std::optional<juce::String> restoreInFreshProcess (const juce::MemoryBlock& hostState);

} // namespace cmachine::testing
