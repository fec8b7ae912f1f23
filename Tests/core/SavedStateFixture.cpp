/*
 * Builds the instances, byte sequences and settings that the saved-state tests share. Instances
 * live in the fixture's list and depend on one shared controller, so the order of creating,
 * stopping the timer and clearing matters. The example record and extension are written out by
 * hand, so that tests compare against fixed bytes and not against the code that saves them.
 */
#include "SavedStateFixture.h"

#include "DiscoveryBrowses.h"

#include "link/CController.h"

namespace cmachine::testing
{

void SavedStateFixture::TearDown()
{
    // The instances have to go first: the check below holds only once the last of them has
    // released the controller.
    plugins.clear();
    ASSERT_EQ (CController::getInstanceWithoutCreating(), nullptr);
}

CPlugin& SavedStateFixture::addPlugin()
{
    plugins.push_back (std::make_unique<CPlugin>());
    CController::getInstance()->stopTimer();
    // The list holds pointers, so this reference stays valid when later instances make the list
    // grow.
    return *plugins.back();
}

CPlugin& SavedStateFixture::exampleInstance()
{
    auto& plugin = addPlugin();
    plugin.setObjectNumber (ChangeSource::host, 5);
    plugin.setParameterValue (ChangeSource::host, ParameterIndex::layerNumber, 3.0f);
    plugin.setParameterValue (ChangeSource::host, ParameterIndex::coordinate, 1.0f);
    // Where discovery took the link: a session with nothing else to remember.
    DiscoveryBrowses().report (CController::getInstance()->rendererDiscovery(), { { "Studio", "10.0.0.2", 5341, {} } });
    return plugin;
}

void SavedStateFixture::restore (CPlugin& plugin, const std::vector<std::uint8_t>& state)
{
    plugin.setStateInformation (state.data(), static_cast<int> (state.size()));
}

std::vector<std::uint8_t> SavedStateFixture::savedState (CPlugin& plugin)
{
    juce::MemoryBlock saved;
    plugin.getStateInformation (saved);
    return bytesOf (saved);
}

// 29 bytes: the version word at 0, the address at 4 to 12, then four little-endian integers at 13,
// 17, 21 and 25. Tests patch single bytes by these offsets.
const Bytes exampleRecord {
    // clang-format off
    0x00, 0x00, 0x01, 0x00,                        // version word
    '1', '0', '.', '0', '.', '0', '.', '2', 0x00,  // renderer address
    0x05, 0x00, 0x00, 0x00,                        // object number
    0x01, 0x00, 0x00, 0x00,                        // osc on
    0x03, 0x00, 0x00, 0x00,                        // layer
    0x01, 0x00, 0x00, 0x00,                        // coordinate: spherical
    // clang-format on
};

AdmSettings exampleAdmSettings()
{
    AdmSettings settings;
    settings.enabled = true;
    settings.targetAddress = "10.0.0.7";
    settings.targetPort = 9000;
    settings.listenPort = 9001;
    return settings;
}

// The third word, 0x15, is the payload size: three integers and nine address bytes, 21 in all. The
// bytes 28 23 are 0x2328, port 9000. Keep it in step with exampleAdmSettings().
const Bytes exampleAdmExtension {
    // clang-format off
    'A', 'D', 'M', 'o',
    0x01, 0x00, 0x00, 0x00,
    0x15, 0x00, 0x00, 0x00,
    0x01, 0x00, 0x00, 0x00,
    0x28, 0x23, 0x00, 0x00,
    0x29, 0x23, 0x00, 0x00,
    '1', '0', '.', '0', '.', '0', '.', '7', 0x00,
    // clang-format on
};

Bytes bytesOf (const juce::MemoryBlock& block)
{
    const auto* data = static_cast<const std::uint8_t*> (block.getData());
    return { data, data + block.getSize() };
}

Bytes joined (const Bytes& first, const Bytes& second)
{
    auto bytes = first;
    bytes.insert (bytes.end(), second.begin(), second.end());
    return bytes;
}

void appendInt (Bytes& bytes, std::int32_t value)
{
    // The lowest byte goes first, and the shift works on the unsigned value, so -1 gives four
    // bytes of 0xff.
    for (int shift = 0; shift < 32; shift += 8)
        bytes.push_back (static_cast<std::uint8_t> (static_cast<std::uint32_t> (value) >> shift));
}

// Reads exactly four characters of the tag. The declared size is written as given and not compared
// with the payload, so the two may differ.
Bytes extension (const char* tag, std::int32_t version, std::int32_t declaredSize, const Bytes& payload)
{
    Bytes bytes (tag, tag + 4);
    appendInt (bytes, version);
    appendInt (bytes, declaredSize);
    bytes.insert (bytes.end(), payload.begin(), payload.end());
    return bytes;
}

} // namespace cmachine::testing
