/*
 * Checks how the switch that shows or hides other objects in the editor view travels in a saved
 * session: as a tagged extension behind the state record, written only while the switch is off.
 * The first two tests go through plug-in instances, comparing saved bytes and restoring them; the
 * last hands bytes straight to the reader. Missing or malformed data counts as "shown", so an
 * unreadable extension can never hide anything.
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
// Tag, version 1, payload size 4 and the switch itself, 0 for hidden, each number a little-endian
// 32-bit integer. Spelled out byte by byte, it pins the saved layout independently of the helpers
// that build the other cases.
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
    // The comparison is bytewise, so the order counts too: the ADM extension comes first and the
    // view's last.
    const auto saved = savedState (plugin);
    EXPECT_EQ (saved, joined (joined (exampleRecord, exampleAdmExtension), othersHiddenExtension));
    // The record reader is given the whole buffer, so the extensions behind the record must not
    // disturb it.
    EXPECT_EQ (StateRecord::read (saved.data(), saved.size()).objectNumber, 5);

    plugin.setOthersShown (true);
    EXPECT_EQ (savedState (plugin), joined (exampleRecord, exampleAdmExtension));
}

TEST_F (EditorViewState, ARestoreSetsTheSwitchAndAnOlderSessionShowsTheOthers)
{
    auto& plugin = addPlugin();

    restore (plugin, joined (exampleRecord, othersHiddenExtension));
    EXPECT_FALSE (plugin.areOthersShown());
    EXPECT_EQ (plugin.getObjectNumber(), 5);

    // The same instance still has the switch off from the restore above, so a missing extension
    // has to reset it, not leave it alone.
    restore (plugin, exampleRecord);
    EXPECT_TRUE (plugin.areOthersShown()) << "a session from before the switch shows them";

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

    // The third argument of extension is the declared size, which may disagree with the payload:
    // 400 is claimed over four real bytes. Most refused rows carry zeros, which would read as
    // hidden if accepted, so "true" proves the refusal. A later version may be longer: of its 8
    // bytes the first four are the switch and the rest are ignored.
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
        const auto bytes = joined (exampleRecord, c.afterRecord);
        EXPECT_EQ (EditorViewExtension::readAfterRecord (bytes.data(), bytes.size()).othersShown, c.othersShown);
    }

    // The data ends one byte inside the record, so no extension can follow and the default
    // applies.
    const Bytes unfinishedRecord (exampleRecord.begin(), exampleRecord.end() - 1);
    EXPECT_TRUE (EditorViewExtension::readAfterRecord (unfinishedRecord.data(), unfinishedRecord.size()).othersShown);
}
