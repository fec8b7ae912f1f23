/*
 * Checks how the user's choice of renderer is saved behind the plugin's record and how a restored
 * choice competes with discovery, with later sessions and with an address the user typed. The
 * renderer belongs to the controller that all instances share, so most tests are sequences of
 * restoring, browsing and choosing, and they clear the instances wherever a fresh process is
 * meant. The extension carries an address and a name, while the record keeps its own copy of the
 * address. The last test feeds the reader alone with well-formed and damaged bytes.
 */
#include "core/CPlugin.h"
#include "core/SavedAddress.h"
#include "core/StateRecord.h"
#include "link/AdmStateExtension.h"
#include "link/CController.h"
#include "link/ChosenRendererExtension.h"

#include "DiscoveryBrowses.h"
#include "SavedStateFixture.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

using namespace cmachine;
using namespace cmachine::testing;

namespace cmachine
{
// GoogleTest finds this through the namespace of ChosenRenderer, so it has to stay in cmachine and
// outside the unnamed namespace. Failed comparisons then show the address and the name.
void PrintTo (const ChosenRenderer& renderer, std::ostream* stream)
{
    *stream << '"' << renderer.address << "\" named \"" << renderer.name << '"';
}
} // namespace cmachine

namespace
{
/** The renderer "Backup" at 10.0.0.3, picked from the drop-down. */
const Bytes backupExtension {
    // clang-format off
    'R', 'N', 'D', 'c',
    0x01, 0x00, 0x00, 0x00,
    0x13, 0x00, 0x00, 0x00,
    '1', '0', '.', '0', '.', '0', '.', '3', 0x00,
    0x06, 0x00, 0x00, 0x00,
    'B', 'a', 'c', 'k', 'u', 'p',
    // clang-format on
};

// What backupExtension must decode to. Its payload size of 19 (0x13) is made up of 9 address bytes
// with their zero, 4 for the name length and 6 for the name.
const ChosenRenderer backup { "10.0.0.3", "Backup" };

/** exampleRecord with its renderer at 10.0.0.3. */
Bytes recordAtBackup()
{
    auto record = exampleRecord;
    record[11] = '3';
    return record;
}

/** An extension of this kind made by hand: the address's bytes, then a name
    length as given and the name's bytes, and the payload size as given. */
Bytes choiceExtension (std::int32_t version, const Bytes& address, std::int32_t nameLength, const Bytes& name,
                       std::optional<std::int32_t> declaredSize = std::nullopt)
{
    Bytes payload = address;
    // The length is written as given, even where it disagrees with the name, so that a case can
    // claim more bytes than there are.
    appendInt (payload, nameLength);
    payload.insert (payload.end(), name.begin(), name.end());
    // The size is the true one unless the case declares another, which is how a payload is made to
    // seem shorter or longer than it is.
    return extension ("RNDc", version, declaredSize.value_or (static_cast<std::int32_t> (payload.size())), payload);
}

const Bytes address3 { '1', '0', '.', '0', '.', '0', '.', '3', 0x00 };
const Bytes backupName { 'B', 'a', 'c', 'k', 'u', 'p' };

class ChosenRendererState : public SavedStateFixture
{
protected:
    // Reaches the controller shared by the process's instances. It is a new one after
    // plugins.clear(), so it is looked up each time and not kept.
    static CController& controller() { return *CController::getInstance(); }

    /** A browse that found the main renderer first and the backup after it. */
    static void discoveryFindsBoth()
    {
        DiscoveryBrowses().report (controller().rendererDiscovery(), { { "Main", "10.0.0.1", 5341, {} }, { "Backup", "10.0.0.3", 5341, {} } });
    }
};
} // namespace

TEST_F (ChosenRendererState, TheRecordKeepsItsBytesAndTheChoiceFollowsIt)
{
    auto& plugin = exampleInstance();
    EXPECT_EQ (savedState (plugin), exampleRecord) << "where discovery took the link, the bare record";

    // The choice changes the address in the record as well as adding the extension, so the save is
    // expected to begin with recordAtBackup and not with exampleRecord.
    controller().chooseRenderer (ChangeSource::editor, "10.0.0.3", "Backup");
    const auto chosen = savedState (plugin);
    EXPECT_EQ (chosen, joined (recordAtBackup(), backupExtension));
    EXPECT_EQ (StateRecord::read (chosen.data(), chosen.size()).rendererAddress, "10.0.0.3") << "an older build reads the record as before";
}

TEST_F (ChosenRendererState, BothExtensionsAreReadInEitherOrderAndAlone)
{
    const auto& adm = exampleAdmExtension;
    // Each reader must step over the other's extension, whichever comes first, and report nothing
    // when its own is missing.
    const struct
    {
        const char* what;
        Bytes afterRecord;
        bool withChoice;
        bool withAdm;
    } cases[] {
        // clang-format off
        { "the choice alone",      backupExtension,                      true,  false },
        { "ADM-OSC, then choice",  joined (adm, backupExtension),     true,  true },
        { "choice, then ADM-OSC",  joined (backupExtension, adm),     true,  true },
        { "ADM-OSC alone",         adm,                                  false, true },
        // clang-format on
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto bytes = joined (recordAtBackup(), c.afterRecord);
        const auto choice = ChosenRendererExtension::readAfterRecord (bytes.data(), bytes.size());
        // An ASSERT, since the dereference below needs a value.
        ASSERT_EQ (choice.has_value(), c.withChoice);

        if (c.withChoice)
        {
            EXPECT_TRUE (*choice == backup);
        }

        EXPECT_EQ (AdmStateExtension::readAfterRecord (bytes.data(), bytes.size()).has_value(), c.withAdm);

        // A fresh process brings back both, and saves what it was given.
        restore (addPlugin(), bytes);
        EXPECT_EQ (controller().getRendererAddress(), "10.0.0.3");
        EXPECT_EQ (controller().getChosenRenderer().has_value(), true) << "a restored renderer is the user's choice";
        EXPECT_EQ (controller().getAdmSettings().enabled, c.withAdm);
        // Ends the controller with its instance. Otherwise the next row would be a later restore,
        // which does not override the first.
        plugins.clear();
    }
}

TEST_F (ChosenRendererState, ARestoredRendererStaysWhateverDiscoveryFindsFirst)
{
    const auto withDefaultAddress = [] {
        auto record = exampleRecord;
        const Bytes local { '1', '2', '7', '.', '0', '.', '0', '.', '1' };
        record.erase (record.begin() + 4, record.begin() + 12);
        record.insert (record.begin() + 4, local.begin(), local.end());
        return record;
    };

    // The default address in a record alone does not say whether anyone chose it, so discovery may
    // take the link. The same address in the extension is an explicit choice and stays. Any other
    // address stays with or without the extension.
    const struct
    {
        const char* what;
        Bytes session;
        juce::String afterBrowse;
    } cases[] {
        // clang-format off
        { "a session that remembers the backup",                  joined (recordAtBackup(), backupExtension), "10.0.0.3" },
        { "an older session on the backup",                       recordAtBackup(),                               "10.0.0.3" },
        { "a session on the default address: discovery adopts",  withDefaultAddress(),                           "10.0.0.1" },
        { "a session that remembers the default address",
          joined (withDefaultAddress(), choiceExtension (1, { '1', '2', '7', '.', '0', '.', '0', '.', '1', 0 }, 0, {})), "127.0.0.1" },
        // clang-format on
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The host restores the session right after creating the instance;
        // discovery's first browse ends a second later.
        restore (addPlugin(), c.session);
        // The browse comes after the restore, so it puts the restored address to the test:
        // discovery finds the main renderer first and must leave a chosen one alone.
        discoveryFindsBoth();
        EXPECT_EQ (controller().getRendererAddress(), c.afterBrowse);
        plugins.clear();
    }
}

TEST_F (ChosenRendererState, TheFirstRestoredSessionChoosesAndNothingRestoredLaterOverridesAChoice)
{
    restore (addPlugin(), joined (recordAtBackup(), backupExtension));
    ASSERT_EQ (controller().getRendererAddress(), "10.0.0.3");

    // Another instance of the same session, or another session, restored later.
    auto mainSession = exampleRecord;
    mainSession[11] = '1';
    restore (addPlugin(), joined (mainSession, choiceExtension (1, { '1', '0', '.', '0', '.', '0', '.', '1', 0 }, 4, { 'M', 'a', 'i', 'n' })));
    EXPECT_EQ (controller().getRendererAddress(), "10.0.0.3");

    // The user typed an address while discovery had the link elsewhere: a
    // session restored afterwards keeps what the user typed.
    plugins.clear();
    auto& fresh = addPlugin();
    discoveryFindsBoth();
    ASSERT_EQ (controller().getRendererAddress(), "10.0.0.1");
    // A typed address counts as a choice just like one picked from the list, although it has no
    // name and discovery never found it.
    controller().setRendererAddress (ChangeSource::editor, "10.0.0.9");
    restore (fresh, joined (recordAtBackup(), backupExtension));
    EXPECT_EQ (controller().getRendererAddress(), "10.0.0.9");

    // Where discovery had the link, a restored session takes it back.
    plugins.clear();
    auto& another = addPlugin();
    discoveryFindsBoth();
    // A bare record is enough to take the link from discovery, because discovery's pick is not a
    // choice of the user's.
    restore (another, recordAtBackup());
    EXPECT_EQ (controller().getRendererAddress(), "10.0.0.3");
}

// The renderer's address is the whole process's: one that the record could
// not hold went into every instance's next save without its zero byte, and
// every integer after it read from the wrong bytes (object 7 reopened as 128,
// layer 3 as 12).
TEST_F (ChosenRendererState, AnAddressNoSaveCanHoldIsNoChoiceAndTheNextSaveStaysWhole)
{
    auto object7 = exampleRecord;
    // Index 12 holds the zero after the address, so 13 is the lowest byte of the object number.
    // The value 7 differs from the example's 5, which lets a shifted read show up.
    object7[13] = 7;
    // One character over the limit, with a proper closing zero, so that only the length can be the
    // reason to refuse it.
    auto longest = Bytes (SavedAddress::longestAddress + 1, 'h');
    longest.push_back (0);

    // The first two look almost like addresses but are not valid UTF-8: 0xc0 0xb2 is a two-byte
    // spelling of the digit 2, and 0xed 0xa0 0x80 encodes the surrogate U+D800.
    const struct
    {
        const char* what;
        Bytes address;
    } cases[] {
        // clang-format off
        { "an overlong character",     { '1', '2', '7', '.', '0', '.', '0', '.', 0xc0, 0xb2, 0 } },
        { "a surrogate",               { '1', '0', '.', '0', '.', '0', '.', 0xed, 0xa0, 0x80, 0 } },
        { "longer than any host name", longest },
        // clang-format on
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto& plugin = addPlugin();
        restore (plugin, joined (object7, choiceExtension (1, c.address, 0, {})));
        // Refusing the extension does not refuse the session: the address in the record is used
        // instead, and the name stays empty.
        EXPECT_EQ (controller().getChosenRenderer(), std::optional<ChosenRenderer> ({ "10.0.0.2", {} })) << "the record's renderer, not the extension's";

        const auto saved = savedState (plugin);
        const auto record = StateRecord::read (saved.data(), saved.size());
        // The record's end is found only if its address and all four integers are there. The
        // values below then show that none of them moved.
        EXPECT_TRUE (record.end.has_value());
        EXPECT_EQ (record.objectNumber, 7);
        EXPECT_EQ (record.layerNumber, 3);

        // The saved bytes are opened under a new controller, so the result comes from them and not
        // from what the first instance left in place.
        plugins.clear();
        auto& reopened = addPlugin();
        restore (reopened, saved);
        EXPECT_EQ (reopened.getObjectNumber(), 7);
        EXPECT_FLOAT_EQ (reopened.getParameterValue (ParameterIndex::layerNumber), 3.0f);
        plugins.clear();
    }
}

TEST (ChosenRendererExtension, IsReadStrictlyAndOnlyWithinTheData)
{
    struct Case
    {
        const char* what;
        Bytes afterRecord;
        // The expected choice in full, or nothing. The reader has no partial result, so an address
        // with a damaged name counts as nothing read.
        std::optional<ChosenRenderer> read;
    };

    // The name is taken by its length, so it may contain a zero or a line break; the expected
    // string needs an explicit 3 for the same reason. Version 2 declares 9 + 4 + 6 + 2 = 21 bytes,
    // and the 2 extra are skipped. A declared size of 11 leaves only 2 of the 4 bytes for the name
    // length. A name of 256 bytes is refused although the payload holds all of it.
    const Case cases[] {
        // clang-format off
        { "as written",                  backupExtension,                                                     backup },
        { "without a name",              choiceExtension (1, address3, 0, {}),                                      ChosenRenderer { "10.0.0.3", {} } },
        { "a name of any bytes",         choiceExtension (1, address3, 3, { 'a', 0, '\n' }),                        ChosenRenderer { "10.0.0.3", std::string ("a\0\n", 3) } },
        { "a later version, longer",     choiceExtension (2, address3, 6, joined (backupName, { 9, 9 }), 21), backup },
        { "after an extension of another kind", joined (extension ("XYZw", 1, 2, { 7, 7 }), backupExtension), backup },
        { "nothing",                     {},                                                                  std::nullopt },
        { "header cut short",            Bytes (backupExtension.begin(), backupExtension.begin() + 10),        std::nullopt },
        { "payload cut short",           Bytes (backupExtension.begin(), backupExtension.end() - 1),          std::nullopt },
        { "size beyond the data",        choiceExtension (1, address3, 6, backupName, 1000),                        std::nullopt },
        { "negative size",               choiceExtension (1, address3, 6, backupName, -1),                          std::nullopt },
        { "version 0",                   choiceExtension (0, address3, 6, backupName),                              std::nullopt },
        { "name longer than the payload", choiceExtension (1, address3, 7, backupName),                             std::nullopt },
        { "negative name length",        choiceExtension (1, address3, -1, backupName),                             std::nullopt },
        { "name longer than any",        choiceExtension (1, address3, 256, Bytes (256, 'n')),                      std::nullopt },
        { "address without its zero",    choiceExtension (1, { '1', '0' }, 0, {}),                                  std::nullopt },
        { "no room for the name length", choiceExtension (1, address3, 0, {}, 11),                                  std::nullopt },
        { "empty address",               choiceExtension (1, { 0 }, 0, {}),                                         std::nullopt },
        { "address not UTF-8",           choiceExtension (1, { 0xc3, 0 }, 0, {}),                                   std::nullopt },
        // clang-format on
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto bytes = joined (exampleRecord, c.afterRecord);
        // Compares the optionals as a whole, so an unexpected value, a missing one and a wrong one
        // all fail here without a dereference.
        EXPECT_EQ (ChosenRendererExtension::readAfterRecord (bytes.data(), bytes.size()), c.read);
    }
}
