// A damaged or foreign saved state must not damage the states saved after it:
// the renderer address is the whole process's, so whatever address a restore
// accepts goes into every instance's next save.

#include "core/CPlugin.h"
#include "core/StateRecord.h"
#include "link/CController.h"

#include <gtest/gtest.h>

using namespace cmachine;

namespace
{
namespace P = ParameterIndex;

struct DamagedAddress
{
    const char* name;
    std::vector<std::uint8_t> bytes;
};

void PrintTo (const DamagedAddress& address, std::ostream* stream)
{
    *stream << address.name;
}

/** A record as a host keeps it, with the address's bytes as given. */
juce::MemoryBlock recordWithAddress (const std::vector<std::uint8_t>& address)
{
    juce::MemoryOutputStream output;
    output.writeInt (0x01000001);
    output.write (address.data(), address.size());
    output.writeByte (0);

    for (const auto value : { 7, 1, 3, 1 })
        output.writeInt (value);

    return output.getMemoryBlock();
}

class DamagedAddresses : public ::testing::TestWithParam<DamagedAddress>
{
protected:
    void TearDown() override
    {
        plugin.reset();
        EXPECT_EQ (CController::getInstanceWithoutCreating(), nullptr);
    }

    std::unique_ptr<CPlugin> plugin = std::make_unique<CPlugin>();
};
} // namespace

TEST_P (DamagedAddresses, LeaveTheNextSavedStateWhole)
{
    CController::getInstance()->stopTimer();
    const auto damaged = recordWithAddress (GetParam().bytes);
    plugin->setStateInformation (damaged.getData(), static_cast<int> (damaged.getSize()));

    juce::MemoryBlock saved;
    plugin->getStateInformation (saved);
    const auto record = StateRecord::read (saved.getData(), saved.getSize());

    EXPECT_EQ (record.rendererAddress, CController::getInstance()->getRendererAddress());
    EXPECT_EQ (record.objectNumber, plugin->getObjectNumber());
    EXPECT_EQ (record.oscSwitch, 1);
    EXPECT_EQ (record.layerNumber, 3);
    EXPECT_EQ (record.coordinateIndex, 1);
}

INSTANTIATE_TEST_SUITE_P (
    Reliability, DamagedAddresses,
    ::testing::Values (
        // clang-format off
        // The shortest form of '@' is one byte; these spend two and three.
        DamagedAddress { "OverlongTwoByteCharacter", { '1', '0', '.', '0', '.', '0', '.', '5', 0xC1, 0x80 } },
        DamagedAddress { "OverlongThreeByteCharacter", { '1', '0', '.', '0', 0xE0, 0x81, 0x80, '.', '5' } },
        DamagedAddress { "OverlongZeroByte", { '1', '2', '7', 0xC0, 0x80, '.', '1' } }),
    // clang-format on
    [] (const ::testing::TestParamInfo<DamagedAddress>& address) { return std::string (address.param.name); });
