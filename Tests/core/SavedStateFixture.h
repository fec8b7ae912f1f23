#pragma once

#include "core/CPlugin.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace cmachine::testing
{

/** Instances made for one test, with the shared controller's timer stopped so
    that nothing is sent behind the test's back; after the test every instance
    is gone, and with the last one the controller. */
class SavedStateFixture : public ::testing::Test
{
protected:
    void TearDown() override;

    CPlugin& addPlugin();

    /** Instance 5, osc on, layer 3, spherical, with the renderer that
        discovery found at 10.0.0.2: the instance whose saved state is
        exampleRecord alone. */
    CPlugin& exampleInstance();

    std::vector<std::unique_ptr<CPlugin>> plugins;
};

/** The record that exampleInstance() saves, byte for byte. */
extern const std::vector<std::uint8_t> exampleRecord;

std::vector<std::uint8_t> bytesOf (const juce::MemoryBlock& block);

} // namespace cmachine::testing
