#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>

namespace cmachine::testing
{

/** The built VST3's module file, inside its bundle. */
juce::File builtVst3Module();

/** An instance of the built VST3, created through JUCE's VST3 hosting. */
std::unique_ptr<juce::AudioPluginInstance> loadBuiltVst3();

/** A host-side state for the VST3 whose component state is our own record,
    with the given renderer address and object number. */
juce::MemoryBlock makeStateRecord (const juce::String& rendererAddress, int objectNumber);

/** Our record inside a host-side VST3 state, or nothing. */
std::optional<juce::MemoryBlock> componentStateOf (const juce::MemoryBlock& hostState);

/** Restores the host-side state into an instance in a new process, saves it
    again there, and returns the renderer address of that saved record. */
std::optional<juce::String> restoreInFreshProcess (const juce::MemoryBlock& hostState);

} // namespace cmachine::testing
