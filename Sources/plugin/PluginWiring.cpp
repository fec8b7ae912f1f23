// The plug-in's entry unit: the one place that knows every subsystem. It
// makes the processor for the format's wrapper, and gives each processor the
// process's controller as its registry and each editor the links' consoles,
// so that the core knows neither the links nor the editor.

#include "core/CPlugin.h"
#include "core/PluginWiring.h"
#include "editor/CPluginEditor.h"
#include "link/CController.h"

namespace cmachine
{

InstanceRegistry& PluginWiring::acquireRegistry()
{
    return *CController::getInstance();
}

juce::AudioProcessorEditor* PluginWiring::createEditor (CPlugin& processor)
{
    // The processor's registry, which outlives the processor and so its editor.
    auto& controller = *CController::getInstance();
    return new CPluginEditor (processor, { controller, controller, controller });
}

} // namespace cmachine

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new cmachine::CPlugin();
}
