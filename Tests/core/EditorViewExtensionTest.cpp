/*
 * Checks how an instance's saved state carries two editor settings, whether the others are shown
 * and the editor's size, in an extension appended after the state record. Some tests drive whole
 * instances: they set values, save, compare the bytes with a hand-built expectation, then restore
 * and read the values back. The rest hand built bytes straight to the reader, to pin down what it
 * accepts and what it falls back to. Both rest on the same rule: defaults add no bytes, and absent
 * or unusable data reads as the defaults, which are others shown and size 1000.
 */
#include "core/CPlugin.h"
#include "core/EditorViewExtension.h"
#include "core/StateRecord.h"
#include "link/CController.h"

#include "SavedStateFixture.h"

#include <gtest/gtest.h>

using namespace cmachine;
using namespace cmachine::testing;

namespace
{
// Four identifier bytes, then three little-endian 32-bit integers: version 1, payload size 4 and
// the switch, 0 for hidden. Spelled out byte by byte, so the expected format does not depend on
// the helpers that build the other extensions.
const Bytes othersHiddenExtension {
    // clang-format off
    'E', 'D', 'v', 'w',
    0x01, 0x00, 0x00, 0x00,
    0x04, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00,
    // clang-format on
};

Bytes switchPayload (std::int32_t value)
{
    Bytes bytes;
    appendInt (bytes, value);
    return bytes;
}

/** The extension as the editor writes it for a size other than the default. */
Bytes sizedExtension (bool othersShown, std::int32_t size)
{
    // Version 2 has an eight-byte payload, the switch first and the size second. The switch keeps
    // its version 1 place, so its reading is the same for both versions.
    return extension ("EDvw", 2, 8, joined (switchPayload (othersShown ? 1 : 0), switchPayload (size)));
}

using EditorViewState = SavedStateFixture;
} // namespace

TEST_F (EditorViewState, OnlyASwitchedOffViewIsSavedAfterTheRecord)
{
    auto& plugin = exampleInstance();
    EXPECT_TRUE (plugin.areOthersShown());
    EXPECT_EQ (savedState (plugin), exampleRecord) << "a session that never touched the switch keeps its bytes";

    plugin.setOthersShown (false);
    EXPECT_EQ (savedState (plugin), joined (exampleRecord, othersHiddenExtension));

    // Beside the process's extensions, and the record still reads as before.
    ASSERT_TRUE (CController::getInstance()->setAdmSettings (exampleAdmSettings()));
    // The order is fixed: record, then the process's extension, then the view's. The record must
    // still yield object number 5 with both behind it.
    const auto saved = savedState (plugin);
    EXPECT_EQ (saved, joined (joined (exampleRecord, exampleAdmExtension), othersHiddenExtension));
    EXPECT_EQ (StateRecord::read (saved.data(), saved.size()).objectNumber, 5);

    // Switching back on drops only the view's extension. The process's settings are still in
    // force, so their extension stays in the expected bytes.
    plugin.setOthersShown (true);
    EXPECT_EQ (savedState (plugin), joined (exampleRecord, exampleAdmExtension));
}

TEST_F (EditorViewState, ARestoreSetsTheSwitchAndAnOlderSessionShowsTheOthers)
{
    auto& plugin = addPlugin();

    restore (plugin, joined (exampleRecord, othersHiddenExtension));
    EXPECT_FALSE (plugin.areOthersShown());
    EXPECT_EQ (plugin.getObjectNumber(), 5);

    // The same instance was hidden by the restore above, so a state without the extension must
    // actively reset the switch, not leave it alone.
    restore (plugin, exampleRecord);
    EXPECT_TRUE (plugin.areOthersShown()) << "a session from before the switch shows them";

    // The reader has to step over an extension that is not its own to reach this one.
    restore (plugin, joined (joined (exampleRecord, exampleAdmExtension), othersHiddenExtension));
    EXPECT_FALSE (plugin.areOthersShown());

    // An instance saved with the switch off comes back with it off.
    auto& other = addPlugin();
    restore (other, savedState (plugin));
    EXPECT_FALSE (other.areOthersShown());
}

TEST (EditorViewExtension, IsReadStrictlyAndOnlyWithinTheData)
{
    struct Case
    {
        const char* what;
        Bytes afterRecord;
        bool othersShown;
    };

    // Rejected extensions with a payload carry switch 0, apart from the last case, which carries
    // 2. A reader that wrongly accepted a 0 would return false, so the expected true shows that
    // the default was used.
    const Case cases[] {
        // clang-format off
        { "as written",                 othersHiddenExtension,                                                     false },
        { "switched on by hand",        extension ("EDvw", 1, 4, switchPayload (1)),                              true },
        { "a later version, longer",    extension ("EDvw", 2, 8, joined (switchPayload (0), { 7, 7, 7, 7 })),     false },
        { "after another extension",    joined (extension ("XYZw", 1, 3, { 1, 2, 3 }), othersHiddenExtension),  false },
        { "only another extension",     extension ("XYZw", 1, 3, { 1, 2, 3 }),                                    true },
        { "nothing",                    {},                                                                       true },
        { "payload cut short",          Bytes (othersHiddenExtension.begin(), othersHiddenExtension.end() - 1),  true },
        { "a payload too small",        extension ("EDvw", 1, 2, { 0, 0 }),                                       true },
        { "size beyond the data",       extension ("EDvw", 1, 400, switchPayload (0)),                            true },
        { "negative size",              extension ("EDvw", 1, -4, switchPayload (0)),                             true },
        { "version 0",                  extension ("EDvw", 0, 4, switchPayload (0)),                              true },
        { "switch neither 0 nor 1",     extension ("EDvw", 1, 4, switchPayload (2)),                              true },
        // clang-format on
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The reader gets the whole state and finds the end of the record itself.
        const auto bytes = joined (exampleRecord, c.afterRecord);
        EXPECT_EQ (EditorViewExtension::readAfterRecord (bytes.data(), bytes.size()).othersShown, c.othersShown);
    }

    // With the record one byte short there is no place after it to read from, so the default is
    // expected.
    const Bytes unfinishedRecord (exampleRecord.begin(), exampleRecord.end() - 1);
    EXPECT_TRUE (EditorViewExtension::readAfterRecord (unfinishedRecord.data(), unfinishedRecord.size()).othersShown);
}

// The size the user gave the editor goes with the instance, and only where it
// is not the default, so that a session saved at the default keeps its bytes.
TEST_F (EditorViewState, TheEditorsSizeIsSavedOnlyWhenItIsNotTheDefault)
{
    struct Case
    {
        const char* what;
        bool othersShown;
        int size;
        Bytes afterRecord;
    };
    const Case cases[] {
        // clang-format off
        { "the default",                  true,  1000, {} },
        { "twice the default",            true,  2000, sizedExtension (true, 2000) },
        { "half, the others hidden",      false, 500,  sizedExtension (false, 500) },
        { "the default, others hidden",   false, 1000, othersHiddenExtension },
        // clang-format on
    };

    // A first restore makes the renderer the session's choice, which the
    // process saves from then on: what the view adds comes after it.
    auto& plugin = exampleInstance();
    restore (addPlugin(), savedState (plugin));
    // Taken while the view still has its defaults, so this baseline holds no view extension and
    // each case's bytes can simply be appended.
    const auto withoutView = savedState (plugin);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // One instance serves all cases, so both values are set every time and nothing carries
        // over from the case before.
        plugin.setOthersShown (c.othersShown);
        plugin.setEditorSize (c.size);
        const auto saved = savedState (plugin);
        EXPECT_EQ (saved, joined (withoutView, c.afterRecord));

        auto& restored = addPlugin();
        restore (restored, saved);
        // For the cases at 1000 the saved bytes hold no size, so this value comes from the
        // default.
        EXPECT_EQ (restored.getEditorSize(), c.size);
        EXPECT_EQ (restored.areOthersShown(), c.othersShown);
        EXPECT_EQ (savedState (restored), saved) << "saved again, byte for byte";
    }
}

// A session holds no size when it was saved at the default size, or before
// there were sizes: the instance it restores then has the default size, not
// the one the user last gave another editor of the process.
TEST_F (EditorViewState, ARestoreWithoutASizeGivesTheDefaultSize)
{
    auto& plugin = addPlugin();
    EXPECT_FALSE (plugin.getEditorSize().has_value()) << "a new instance has no size of its own yet";

    plugin.setEditorSize (1500);
    restore (plugin, exampleRecord);
    EXPECT_EQ (plugin.getEditorSize(), 1000);

    // Set again because the restore above left 1000. Otherwise this restore, whose version 1
    // extension has a switch but no size, would have nothing to replace.
    plugin.setEditorSize (1500);
    restore (plugin, joined (exampleRecord, othersHiddenExtension));
    EXPECT_EQ (plugin.getEditorSize(), 1000);

    // The value is dropped, not clamped: clamping would give 2000, the largest size accepted.
    plugin.setEditorSize (40000);
    EXPECT_EQ (plugin.getEditorSize(), 1000) << "a size outside the editor's limits is ignored";
}

TEST (EditorViewExtension, ReadsTheSizeOfALaterVersionOnlyWithinItsRange)
{
    struct Case
    {
        const char* what;
        Bytes afterRecord;
        bool othersShown;
        int size;
    };

    // Switch and size are judged separately, so a bad one does not spoil the other: 499 gives 1000
    // but still hides the others, and switch 5 gives shown but keeps 1500. Both limits, 500 and
    // 2000, are themselves valid. In the cut-short case the bytes 0xdc, 0x05 are the low half of
    // 1500, yet a payload of 6 leaves only two of the size's four bytes, so 1000 is used. Version
    // 3 reads 0 and 800 from its first eight bytes and ignores the other four.
    const Case cases[] {
        // clang-format off
        { "as written",                  sizedExtension (false, 1250),                                              false, 1250 },
        { "the smallest",                sizedExtension (true, 500),                                                true,  500 },
        { "the largest",                 sizedExtension (true, 2000),                                               true,  2000 },
        { "below the range",             sizedExtension (false, 499),                                               false, 1000 },
        { "above the range",             sizedExtension (false, 2001),                                              false, 1000 },
        { "negative",                    sizedExtension (true, -1500),                                              true,  1000 },
        { "version 1 with a size",       extension ("EDvw", 1, 8, joined (switchPayload (0), switchPayload (1500))), false, 1000 },
        { "version 2 without one",       extension ("EDvw", 2, 4, switchPayload (0)),                               false, 1000 },
        { "a size cut short",            extension ("EDvw", 2, 6, joined (switchPayload (0), { 0xdc, 0x05 })),     false, 1000 },
        { "a later version, longer",     extension ("EDvw", 3, 12, joined (joined (switchPayload (0), switchPayload (800)), { 7, 7, 7, 7 })), false, 800 },
        { "a switch neither 0 nor 1",    extension ("EDvw", 2, 8, joined (switchPayload (5), switchPayload (1500))), true,  1500 },
        // clang-format on
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto bytes = joined (exampleRecord, c.afterRecord);
        const auto view = EditorViewExtension::readAfterRecord (bytes.data(), bytes.size());
        EXPECT_EQ (view.othersShown, c.othersShown);
        EXPECT_EQ (view.size, c.size);
    }
}
