#include "Vst3Loader.h"

#include "core/StateRecord.h"

namespace cmachine::testing
{

namespace
{
// The module sits in <bundle>.vst3/Contents/<architecture>/.
juce::File bundleOf (const juce::File& module) { return module.getParentDirectory().getParentDirectory().getParentDirectory(); }
} // namespace

juce::File vst3BundleUnderTest()
{
    // No fallback to the build's own bundle: a check of an installed copy
    // must fail when that copy is missing, not pass on the build's.
    const auto named = juce::SystemStats::getEnvironmentVariable ("CM_VST3_BUNDLE", {});
    return named.isNotEmpty() ? juce::File (named) : bundleOf (juce::File (CM_VST3_MODULE));
}

juce::File builtVst3Module()
{
    const juce::File built (CM_VST3_MODULE);
    return vst3BundleUnderTest().getChildFile (built.getRelativePathFrom (bundleOf (built)));
}

std::unique_ptr<juce::AudioPluginInstance> loadBuiltVst3()
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
#if JUCE_WINDOWS
    // JUCE's hosting on Windows takes the module file itself.
    const auto module = builtVst3Module();
#else
    const auto module = vst3BundleUnderTest();
#endif
    format.findAllTypesForFile (found, module.getFullPathName());

    if (found.isEmpty())
        return nullptr;

    juce::String error;
    return format.createInstanceFromDescription (*found.getFirst(), 48000.0, 512, error);
}

juce::MemoryBlock makeStateRecord (const juce::String& rendererAddress, int objectNumber)
{
    StateRecord record;
    record.versionWord = 65536;
    record.rendererAddress = rendererAddress;
    record.objectNumber = objectNumber;
    record.oscSwitch = 1;
    record.layerNumber = 1;

    juce::MemoryBlock component;
    record.appendTo (component);
    return hostStateOf (component);
}

juce::MemoryBlock hostStateOf (const juce::MemoryBlock& component)
{
    // The host keeps a VST3's state as the component's and the controller's
    // streams in one XML element; the component stream is our saved state.
    juce::XmlElement state ("VST3PluginState");
    state.createNewChildElement ("IComponent")->addTextElement (component.toBase64Encoding());

    juce::MemoryBlock hostState;
    juce::AudioProcessor::copyXmlToBinary (state, hostState);
    return hostState;
}

std::optional<juce::MemoryBlock> componentStateOf (const juce::MemoryBlock& hostState)
{
    const auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), static_cast<int> (hostState.getSize()));

    if (xml == nullptr || xml->getChildByName ("IComponent") == nullptr)
        return std::nullopt;

    juce::MemoryBlock component;

    if (! component.fromBase64Encoding (xml->getChildByName ("IComponent")->getAllSubText()))
        return std::nullopt;

    return component;
}

std::optional<juce::String> restoreInFreshProcess (const juce::MemoryBlock& hostState)
{
    const auto stateFile = juce::File::createTempFile ("vst3state");
    stateFile.replaceWithData (hostState.getData(), hostState.getSize());

    juce::ChildProcess probe;
    const auto started = probe.start (juce::StringArray { CM_STATE_PROBE, stateFile.getFullPathName() });
    const auto output = started ? probe.readAllProcessOutput() : juce::String();
    const auto exitedCleanly = started && probe.waitForProcessToFinish (20000) && probe.getExitCode() == 0;
    stateFile.deleteFile();

    if (! exitedCleanly)
        return std::nullopt;

    juce::MemoryBlock resaved;
    resaved.loadFromHexString (output.trim());

    const auto component = componentStateOf (resaved);

    if (! component.has_value())
        return std::nullopt;

    return StateRecord::read (component->getData(), component->getSize()).rendererAddress;
}

} // namespace cmachine::testing
