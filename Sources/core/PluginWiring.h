#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace cmachine
{

class CPlugin;
class InstanceRegistry;

/** What the processor needs of the subsystems above it, which it does not
    know: the plug-in's entry unit (Sources/plugin), the one unit that knows
    every subsystem, defines these. */
namespace PluginWiring
{
/** The process's registry of instances, created on first use; the last
    instance to leave it deletes it. */
InstanceRegistry& acquireRegistry();

/** A new editor for the processor. */
juce::AudioProcessorEditor* createEditor (CPlugin& processor);
} // namespace PluginWiring

} // namespace cmachine
