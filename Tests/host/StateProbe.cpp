// Restores a host-side state into a fresh instance of the built VST3 in this
// new process, saves it again and prints the saved state as hexadecimal text.

#include "NetworkIsolation.h"
#include "Vst3Loader.h"

#include <iostream>

int main (int argc, char** argv)
{
    if (argc != 2 || ! cmachine::isolation::isolateFromMachineNetwork())
        return 2;

    const juce::ScopedJuceInitialiser_GUI juce;
    juce::MemoryBlock state;

    if (! juce::File (argv[1]).loadFileAsData (state))
        return 1;

    auto plugin = cmachine::testing::loadBuiltVst3();

    if (plugin == nullptr)
        return 1;

    plugin->setStateInformation (state.getData(), static_cast<int> (state.getSize()));

    juce::MemoryBlock saved;
    plugin->getStateInformation (saved);
    plugin.reset();

    std::cout << juce::String::toHexString (saved.getData(), static_cast<int> (saved.getSize()), 0) << std::endl;
    return 0;
}
