/*
 * Checks how ADM-OSC settings travel in a saved session: as a tagged extension appended after the
 * plugin's record, whose own bytes must not change. Expected extensions are built by hand with
 * payload, then compared with what a save writes or placed behind a record and read back. The
 * fixture tests go through whole plugin instances and look at the controller that those instances
 * share, so the order of adding, restoring and destroying instances decides the outcome. The last
 * test calls the reader alone with complete, truncated and malformed bytes.
 */
#include "core/CPlugin.h"
#include "core/StateRecord.h"
#include "link/AdmStateExtension.h"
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

// Lays out the fields of a version 1 payload in their stored order: three integers of 4 bytes,
// then the address bytes as given. Nothing is checked or terminated here, so a case can pass a bad
// switch, a bad port or an address without its zero. With address7 the result is 12 + 9 = 21
// bytes.
Bytes payload (std::int32_t enabled, std::int32_t targetPort, std::int32_t listenPort, const Bytes& address)
{
    Bytes bytes;
    appendInt (bytes, enabled);
    appendInt (bytes, targetPort);
    appendInt (bytes, listenPort);
    bytes.insert (bytes.end(), address.begin(), address.end());
    return bytes;
}

// The closing zero is part of the stored address, which makes this 9 bytes and not 8.
const Bytes address7 { '1', '0', '.', '0', '.', '0', '.', '7', 0x00 };

class AdmState : public SavedStateFixture
{
protected:
    static AdmSettings controllerSettings() { return CController::getInstance()->getAdmSettings(); }
};

// Compares field by field with EXPECT, so one mismatch does not hide the others.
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
    // The first save has to come before any settings are made, because the bare record is what a
    // session without ADM-OSC leaves behind.
    auto& plugin = exampleInstance();
    EXPECT_EQ (savedState (plugin), exampleRecord) << "a session without ADM-OSC saves the bare record";

    ASSERT_TRUE (CController::getInstance()->setAdmSettings (exampleAdmSettings()));
    EXPECT_EQ (savedState (plugin), joined (exampleRecord, exampleAdmExtension));

    // Bundling is the one field of version 2, and only a session that bundles writes it.
    auto bundled = exampleAdmSettings();
    bundled.bundling = true;
    ASSERT_TRUE (CController::getInstance()->setAdmSettings (bundled));
    // The version 2 payload is the version 1 payload with one more integer at its end, which gives
    // the declared size of 21 + 4 = 25 bytes.
    auto version2 = payload (1, 9000, 9001, address7);
    appendInt (version2, 1);
    EXPECT_EQ (savedState (plugin), joined (exampleRecord, extension ("ADMo", 2, 25, version2)));

    const auto saved = savedState (plugin);
    // Comparing the optional itself with the settings also fails cleanly when nothing was read,
    // with no dereference of an empty result.
    EXPECT_TRUE (AdmStateExtension::readAfterRecord (saved.data(), saved.size()) == bundled);
}

TEST_F (AdmState, TheRecordsReaderReadsANewerSessionAsBefore)
{
    // The reader of the record is the one every build has: it stops after the
    // record's last integer, whatever follows.
    const Bytes records[] {
        // The address is the only part of variable length, so the records vary it: the example's,
        // an empty one that is just its zero byte, and one of 60 characters. The four integers
        // after it start at a different offset each time.
        exampleRecord,
        { 0x00, 0x00, 0x01, 0x00, 0x00, 0x07, 0, 0, 0, 0x01, 0, 0, 0, 0x02, 0, 0, 0, 0x00, 0, 0, 0 },
        joined ({ 0x00, 0x00, 0x01, 0x00 }, joined (Bytes (60, 'a'), { 0x00, 0x09, 0, 0, 0, 0, 0, 0, 0, 0x0c, 0, 0, 0, 0x01, 0, 0, 0 })),
    };

    for (const auto& record : records)
    {
        // The tails are a known extension, an unknown one ahead of it, and 7 bytes of 0xff, which
        // are too few even for the 12-byte header of tag, version and size.
        for (const auto& tail : { exampleAdmExtension, joined (extension ("XYZw", 3, 2, { 1, 2 }), exampleAdmExtension), Bytes (7, 0xff) })
        {
            const auto newer = joined (record, tail);
            expectSameRecord (StateRecord::read (newer.data(), newer.size()), StateRecord::read (record.data(), record.size()));
        }
    }

    // And the processor restores the same object from both.
    auto& older = addPlugin();
    // Both instances restore the same record and differ only in the tail, so a difference below
    // can come only from the bytes after the record.
    restore (older, exampleRecord);
    auto& newer = addPlugin();
    restore (newer, joined (exampleRecord, exampleAdmExtension));

    EXPECT_EQ (newer.getObjectNumber(), older.getObjectNumber());
    EXPECT_FLOAT_EQ (newer.getParameterValue (P::layerNumber), older.getParameterValue (P::layerNumber));
    EXPECT_FLOAT_EQ (newer.getParameterValue (P::coordinate), older.getParameterValue (P::coordinate));
    EXPECT_EQ (newer.getOscEnabled(), older.getOscEnabled());
    EXPECT_EQ (newer.getRendererAddress(), "10.0.0.2");
}

TEST_F (AdmState, AnOlderSessionLeavesTheSettingsAlone)
{
    // An empty optional, not default settings, is the answer for a bare record. That lets a caller
    // tell "nothing saved" from "saved with the defaults".
    EXPECT_EQ (AdmStateExtension::readAfterRecord (exampleRecord.data(), exampleRecord.size()), std::nullopt);

    auto& plugin = addPlugin();
    restore (plugin, exampleRecord);
    EXPECT_TRUE (controllerSettings() == AdmSettings {});
    // The object number shows that the restore did happen, so the untouched settings above are not
    // the result of a state that was refused.
    EXPECT_EQ (plugin.getObjectNumber(), 5);
}

TEST_F (AdmState, TheFirstRestoredSessionBringsTheSettingsBackAndLaterOnesDoNotFight)
{
    auto& first = addPlugin();
    restore (first, joined (exampleRecord, exampleAdmExtension));
    EXPECT_TRUE (controllerSettings() == exampleAdmSettings());
    // The restored settings must also be in effect, not merely stored.
    EXPECT_TRUE (CController::getInstance()->getAdmStatus().sending);

    // The second session differs only in its target address. Had it been applied, the comparison
    // after the restore would see 10.0.0.8.
    auto other = exampleAdmSettings();
    other.targetAddress = "10.0.0.8";
    juce::MemoryBlock otherBlock (exampleRecord.data(), exampleRecord.size());
    AdmStateExtension::appendTo (otherBlock, other);
    restore (addPlugin(), bytesOf (otherBlock));
    EXPECT_TRUE (controllerSettings() == exampleAdmSettings());

    // A process in which the user set ADM-OSC keeps what the user set.
    plugins.clear();
    // With the earlier instances gone, this one starts with a new controller, so the restores
    // above no longer count as the first.
    auto& fresh = addPlugin();
    auto chosen = exampleAdmSettings();
    chosen.targetPort = 4444;
    ASSERT_TRUE (CController::getInstance()->setAdmSettings (chosen));
    // The session carries target port 9000. The check below still finds 4444, because the user's
    // settings came before the restore.
    restore (fresh, joined (exampleRecord, exampleAdmExtension));
    EXPECT_TRUE (controllerSettings() == chosen);
}

TEST (AdmStateExtension, IsReadStrictlyAndOnlyWithinTheData)
{
    struct Case
    {
        const char* what;
        Bytes afterRecord;
        bool read; ///< the example settings come out
        bool bundling = false;
    };

    // Gives the 25-byte version 2 payload with any value in the last integer, so that 2 can be
    // tried as well as 0 and 1.
    const auto withBundling = [] (std::int32_t bundling) {
        auto bytes = payload (1, 9000, 9001, address7);
        appendInt (bytes, bundling);
        return bytes;
    };

    // A version decides which fields are read: version 1 ignores an integer after its address,
    // version 2 insists on it, and version 3 is read as version 2 with the extra bytes skipped. An
    // extension with another tag is stepped over by its size. Sizes that are negative or reach
    // past the data give nothing at all, not a partly filled result.
    const Case cases[] {
        // clang-format off
        { "as written",                  exampleAdmExtension,                                                         true },
        { "version 1 with more after it", extension ("ADMo", 1, 25, joined (payload (1, 9000, 9001, address7), { 1, 0, 0, 0 })), true },
        { "bundling on",                 extension ("ADMo", 2, 25, withBundling (1)),                              true, true },
        { "bundling off in version 2",   extension ("ADMo", 2, 25, withBundling (0)),                              true },
        { "a later version, longer",     extension ("ADMo", 3, 29, joined (withBundling (1), { 9, 9, 9, 9 })),     true, true },
        { "version 2 without bundling",  extension ("ADMo", 2, 21, payload (1, 9000, 9001, address7)),             false },
        { "bundling neither 0 nor 1",    extension ("ADMo", 2, 25, withBundling (2)),                              false },
        { "after another extension",     joined (extension ("XYZw", 1, 3, { 1, 2, 3 }), exampleAdmExtension),          true },
        { "only another extension",      extension ("XYZw", 1, 3, { 1, 2, 3 }),                                    false },
        { "nothing",                     {},                                                                       false },
        { "header cut short",            Bytes (exampleAdmExtension.begin(), exampleAdmExtension.begin() + 10),          false },
        { "payload cut short",           Bytes (exampleAdmExtension.begin(), exampleAdmExtension.end() - 1),             false },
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
        // The reader has to find the end of the record before it can look for an extension, so
        // each case is placed behind a complete record.
        const auto bytes = joined (exampleRecord, c.afterRecord);
        const auto settings = AdmStateExtension::readAfterRecord (bytes.data(), bytes.size());
        // This must be an ASSERT: the dereference below needs a value whenever the case expects
        // one.
        ASSERT_EQ (settings.has_value(), c.read);

        if (c.read)
        {
            auto expected = exampleAdmSettings();
            expected.bundling = c.bundling;
            EXPECT_TRUE (*settings == expected);
        }
    }

    // A record that ends inside its address, or before its last integer, has nothing after it.
    const Bytes unfinished[] { { 0x00, 0x00, 0x01, 0x00, '1', '0' }, Bytes (exampleRecord.begin(), exampleRecord.end() - 1), {} };

    // Without the end of the record there is no place to start looking. The three inputs have no
    // zero after the address, lack the final byte, or are empty.
    for (const auto& record : unfinished)
        EXPECT_EQ (AdmStateExtension::readAfterRecord (record.data(), record.size()), std::nullopt);
}
