#pragma once

#include "core/CPlugin.h"
#include "link/AdmSettings.h"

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

    /** The host restores a saved state into an instance. */
    static void restore (CPlugin& plugin, const std::vector<std::uint8_t>& state);

    /** What the instance saves, into an empty block. */
    static std::vector<std::uint8_t> savedState (CPlugin& plugin);

    std::vector<std::unique_ptr<CPlugin>> plugins;
};

using Bytes = std::vector<std::uint8_t>;

/** The record that exampleInstance() saves, byte for byte. */
extern const Bytes exampleRecord;

/** ADM-OSC on, to 10.0.0.7 port 9000, heard on 9001: the settings, and the
    extension after the record that saves them. */
AdmSettings exampleAdmSettings();
extern const Bytes exampleAdmExtension;

Bytes bytesOf (const juce::MemoryBlock& block);

Bytes joined (const Bytes& first, const Bytes& second);

/** Appends a little-endian 32-bit integer, as a saved state holds them. */
void appendInt (Bytes& bytes, std::int32_t value);

/** An extension after the record made by hand: a tag, a version and a
    payload size as given, then the payload. */
Bytes extension (const char* tag, std::int32_t version, std::int32_t declaredSize, const Bytes& payload);

} // namespace cmachine::testing
