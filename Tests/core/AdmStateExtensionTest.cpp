#include "core/AdmStateExtension.h"
#include "core/CPlugin.h"
#include "core/StateRecord.h"
#include "link/CController.h"

#include "SavedStateFixture.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

using namespace cmachine;
using namespace cmachine::testing;

namespace
{
namespace P = ParameterIndex;
using Bytes = std::vector<std::uint8_t>;

/** On, to 10.0.0.7 port 9000, heard on 9001. */
const Bytes exampleExtension {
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

AdmSettings exampleSettings()
{
    AdmSettings settings;
    settings.enabled = true;
    settings.targetAddress = "10.0.0.7";
    settings.targetPort = 9000;
    settings.listenPort = 9001;
    return settings;
}

Bytes joined (const Bytes& first, const Bytes& second)
{
    auto bytes = first;
    bytes.insert (bytes.end(), second.begin(), second.end());
    return bytes;
}

void appendInt (Bytes& bytes, std::int32_t value)
{
    for (int shift = 0; shift < 32; shift += 8)
        bytes.push_back (static_cast<std::uint8_t> (static_cast<std::uint32_t> (value) >> shift));
}

/** An extension made by hand: a tag, a version and a payload size as given, then the payload. */
Bytes extension (const char* tag, std::int32_t version, std::int32_t declaredSize, const Bytes& payload)
{
    Bytes bytes (tag, tag + 4);
    appendInt (bytes, version);
    appendInt (bytes, declaredSize);
    bytes.insert (bytes.end(), payload.begin(), payload.end());
    return bytes;
}

Bytes payload (std::int32_t enabled, std::int32_t targetPort, std::int32_t listenPort, const Bytes& address)
{
    Bytes bytes;
    appendInt (bytes, enabled);
    appendInt (bytes, targetPort);
    appendInt (bytes, listenPort);
    bytes.insert (bytes.end(), address.begin(), address.end());
    return bytes;
}

const Bytes address7 { '1', '0', '.', '0', '.', '0', '.', '7', 0x00 };

class AdmState : public SavedStateFixture
{
protected:
    static void restore (CPlugin& plugin, const Bytes& bytes)
    {
        plugin.setStateInformation (bytes.data(), static_cast<int> (bytes.size()));
    }

    static AdmSettings controllerSettings() { return CController::getInstance()->getAdmSettings(); }
};

void expectSameRecord (const StateRecord& actual, const StateRecord& expected)
{
    EXPECT_EQ (actual.versionWord, expected.versionWord);
    EXPECT_EQ (actual.rendererAddress, expected.rendererAddress);
    EXPECT_EQ (actual.objectNumber, expected.objectNumber);
    EXPECT_EQ (actual.oscSwitch, expected.oscSwitch);
    EXPECT_EQ (actual.layerNumber, expected.layerNumber);
    EXPECT_EQ (actual.coordinateIndex, expected.coordinateIndex);
}
} // namespace

TEST_F (AdmState, TheRecordKeepsItsBytesAndTheSettingsFollowIt)
{
    auto& plugin = exampleInstance();

    juce::MemoryBlock untouched;
    plugin.getStateInformation (untouched);
    EXPECT_EQ (bytesOf (untouched), exampleRecord) << "a session without ADM-OSC saves the bare record";

    ASSERT_TRUE (CController::getInstance()->setAdmSettings (exampleSettings()));
    juce::MemoryBlock saved;
    plugin.getStateInformation (saved);
    EXPECT_EQ (bytesOf (saved), joined (exampleRecord, exampleExtension));
}

TEST_F (AdmState, TheRecordsReaderReadsANewerSessionAsBefore)
{
    // The reader of the record is the one every build has: it stops after the
    // record's last integer, whatever follows.
    const Bytes records[] {
        exampleRecord,
        { 0x00, 0x00, 0x01, 0x00, 0x00, 0x07, 0, 0, 0, 0x01, 0, 0, 0, 0x02, 0, 0, 0, 0x00, 0, 0, 0 },
        joined ({ 0x00, 0x00, 0x01, 0x00 }, joined (Bytes (60, 'a'), { 0x00, 0x09, 0, 0, 0, 0, 0, 0, 0, 0x0c, 0, 0, 0, 0x01, 0, 0, 0 })),
    };

    for (const auto& record : records)
    {
        for (const auto& tail : { exampleExtension, joined (extension ("XYZw", 3, 2, { 1, 2 }), exampleExtension), Bytes (7, 0xff) })
        {
            const auto newer = joined (record, tail);
            expectSameRecord (StateRecord::read (newer.data(), newer.size()), StateRecord::read (record.data(), record.size()));
        }
    }

    // And the processor restores the same object from both.
    auto& older = addPlugin();
    restore (older, exampleRecord);
    auto& newer = addPlugin();
    restore (newer, joined (exampleRecord, exampleExtension));

    EXPECT_EQ (newer.getObjectNumber(), older.getObjectNumber());
    EXPECT_FLOAT_EQ (newer.getParameterValue (P::layerNumber), older.getParameterValue (P::layerNumber));
    EXPECT_FLOAT_EQ (newer.getParameterValue (P::coordinate), older.getParameterValue (P::coordinate));
    EXPECT_EQ (newer.getOscEnabled(), older.getOscEnabled());
    EXPECT_EQ (newer.getRendererAddress(), "10.0.0.2");
}

TEST_F (AdmState, AnOlderSessionLeavesTheSettingsAlone)
{
    EXPECT_EQ (AdmStateExtension::readAfterRecord (exampleRecord.data(), exampleRecord.size()), std::nullopt);

    auto& plugin = addPlugin();
    restore (plugin, exampleRecord);
    EXPECT_TRUE (controllerSettings() == AdmSettings {});
    EXPECT_EQ (plugin.getObjectNumber(), 5);
}

TEST_F (AdmState, TheFirstRestoredSessionBringsTheSettingsBackAndLaterOnesDoNotFight)
{
    auto& first = addPlugin();
    restore (first, joined (exampleRecord, exampleExtension));
    EXPECT_TRUE (controllerSettings() == exampleSettings());
    EXPECT_TRUE (CController::getInstance()->getAdmStatus().sending);

    auto other = exampleSettings();
    other.targetAddress = "10.0.0.8";
    juce::MemoryBlock otherBlock (exampleRecord.data(), exampleRecord.size());
    AdmStateExtension::appendTo (otherBlock, other);
    restore (addPlugin(), bytesOf (otherBlock));
    EXPECT_TRUE (controllerSettings() == exampleSettings());

    // A process in which the user set ADM-OSC keeps what the user set.
    plugins.clear();
    auto& fresh = addPlugin();
    auto chosen = exampleSettings();
    chosen.targetPort = 4444;
    ASSERT_TRUE (CController::getInstance()->setAdmSettings (chosen));
    restore (fresh, joined (exampleRecord, exampleExtension));
    EXPECT_TRUE (controllerSettings() == chosen);
}

TEST (AdmStateExtension, IsReadStrictlyAndOnlyWithinTheData)
{
    struct Case
    {
        const char* what;
        Bytes afterRecord;
        bool read; ///< the example settings come out
    };

    const Case cases[] {
        // clang-format off
        { "as written",                  exampleExtension,                                                         true },
        { "a later version, longer",     extension ("ADMo", 2, 25, joined (payload (1, 9000, 9001, address7), { 9, 9, 9, 9 })), true },
        { "after another extension",     joined (extension ("XYZw", 1, 3, { 1, 2, 3 }), exampleExtension),          true },
        { "only another extension",      extension ("XYZw", 1, 3, { 1, 2, 3 }),                                    false },
        { "nothing",                     {},                                                                       false },
        { "header cut short",            Bytes (exampleExtension.begin(), exampleExtension.begin() + 10),          false },
        { "payload cut short",           Bytes (exampleExtension.begin(), exampleExtension.end() - 1),             false },
        { "size beyond the data",        extension ("ADMo", 1, 1000, payload (1, 9000, 9001, address7)),          false },
        { "negative size",               extension ("ADMo", 1, -4, payload (1, 9000, 9001, address7)),            false },
        { "version 0",                   extension ("ADMo", 0, 21, payload (1, 9000, 9001, address7)),            false },
        { "address without its zero",    extension ("ADMo", 1, 20, payload (1, 9000, 9001, { '1', '0', '.', '0', '.', '0', '.', '7' })), false },
        { "switch neither 0 nor 1",      extension ("ADMo", 1, 21, payload (2, 9000, 9001, address7)),            false },
        { "target port 0",               extension ("ADMo", 1, 21, payload (1, 0, 9001, address7)),               false },
        { "listen port beyond 65535",    extension ("ADMo", 1, 21, payload (1, 9000, 70000, address7)),           false },
        { "host name",                   extension ("ADMo", 1, 15, payload (1, 9000, 9001, { 'h', 'o', 's', 't', 0 })), false },
        { "not UTF-8",                   extension ("ADMo", 1, 14, payload (1, 9000, 9001, { 0xc3, 0 })),          false },
        // clang-format on
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto bytes = joined (exampleRecord, c.afterRecord);
        const auto settings = AdmStateExtension::readAfterRecord (bytes.data(), bytes.size());
        ASSERT_EQ (settings.has_value(), c.read);

        if (c.read)
        {
            EXPECT_TRUE (*settings == exampleSettings());
        }
    }

    // A record that ends inside its address, or before its last integer, has nothing after it.
    const Bytes unfinished[] { { 0x00, 0x00, 0x01, 0x00, '1', '0' }, Bytes (exampleRecord.begin(), exampleRecord.end() - 1), {} };

    for (const auto& record : unfinished)
        EXPECT_EQ (AdmStateExtension::readAfterRecord (record.data(), record.size()), std::nullopt);
}
