#include "SavedStateFixture.h"

#include "link/CController.h"

namespace cmachine::testing
{

void SavedStateFixture::TearDown()
{
    plugins.clear();
    ASSERT_EQ (CController::getInstanceWithoutCreating(), nullptr);
}

CPlugin& SavedStateFixture::addPlugin()
{
    plugins.push_back (std::make_unique<CPlugin>());
    CController::getInstance()->stopTimer();
    return *plugins.back();
}

CPlugin& SavedStateFixture::exampleInstance()
{
    auto& plugin = addPlugin();
    plugin.setObjectNumber (ChangeSource::host, 5);
    plugin.setParameterValue (ChangeSource::host, ParameterIndex::layerNumber, 3.0f);
    plugin.setParameterValue (ChangeSource::host, ParameterIndex::coordinate, 1.0f);
    // Where discovery took the link: a session with nothing else to remember.
    CController::getInstance()->applyDiscoveredRemotes ({ { "Studio", "10.0.0.2", 5341, {} } });
    return plugin;
}

const std::vector<std::uint8_t> exampleRecord {
    // clang-format off
    0x00, 0x00, 0x01, 0x00,                        // version word
    '1', '0', '.', '0', '.', '0', '.', '2', 0x00,  // renderer address
    0x05, 0x00, 0x00, 0x00,                        // object number
    0x01, 0x00, 0x00, 0x00,                        // osc on
    0x03, 0x00, 0x00, 0x00,                        // layer
    0x01, 0x00, 0x00, 0x00,                        // coordinate: spherical
    // clang-format on
};

std::vector<std::uint8_t> bytesOf (const juce::MemoryBlock& block)
{
    const auto* data = static_cast<const std::uint8_t*> (block.getData());
    return { data, data + block.getSize() };
}

} // namespace cmachine::testing
