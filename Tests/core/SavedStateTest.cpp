/*
 * Checks what an instance saves and what it makes of a state handed back to it, from the exact
 * bytes of a good record to empty, cut, overlong and random ones. Most tests go through
 * getStateInformation and setStateInformation of instances from the fixture; some call
 * StateRecord::read directly to see each field and where the record ends. The renderer address
 * belongs to the controller that all instances share, so tests clear the instances where they need
 * a controller without an earlier address. The last test covers the packing of version numbers
 * into one word.
 */
#include "core/CPlugin.h"
#include "core/CVersion.h"
#include "core/SavedAddress.h"
#include "core/StateRecord.h"
#include "link/CController.h"

#include "BoardMarker.h"
#include "HostCallRecorder.h"
#include "SavedStateFixture.h"

#include <gtest/gtest.h>

#include <random>

using namespace cmachine;
using namespace cmachine::testing;

namespace
{
namespace P = ParameterIndex;

/** The text, or its first characters and its length where a failure would
    print megabytes. */
juce::String beginningOf (const juce::String& text)
{
    return text.length() <= 64 ? text : text.substring (0, 64) + "... (" + juce::String (text.length()) + " characters)";
}

class SavedState : public SavedStateFixture
{
protected:
    // Discards the change codes left by setting up an instance, so that a later peek sees only
    // what the step under test posted. The assertion needs a function returning void, and its
    // failure leaves only this function, not the calling test.
    static void forgetCodes (CPlugin& plugin)
    {
        ASSERT_TRUE (forgetAllCodes (plugin));
    }
};
} // namespace

TEST_F (SavedState, TheRecordIsLaidOutByteForByte)
{
    auto& plugin = exampleInstance();

    juce::MemoryBlock saved;
    plugin.getStateInformation (saved);
    EXPECT_EQ (bytesOf (saved), exampleRecord);
}

TEST_F (SavedState, SavingAppendsToWhatTheBlockHolds)
{
    auto& plugin = exampleInstance();

    // The block starts with ten bytes of its own, so replacing its contents instead of appending
    // would show.
    juce::MemoryBlock saved ("0123456789", 10);
    plugin.getStateInformation (saved);

    auto expected = std::vector<std::uint8_t> { '0', '1', '2', '3', '4', '5', '6', '7', '8', '9' };
    expected.insert (expected.end(), exampleRecord.begin(), exampleRecord.end());
    EXPECT_EQ (bytesOf (saved), expected);
}

TEST_F (SavedState, ARestoredRecordBringsBackTheObjectAndTheFirstRendererAddress)
{
    auto& restored = addPlugin();
    restored.setStateInformation (exampleRecord.data(), static_cast<int> (exampleRecord.size()));

    EXPECT_EQ (restored.getObjectNumber(), 5);
    EXPECT_FLOAT_EQ (restored.getParameterValue (P::layerNumber), 3.0f);
    EXPECT_FLOAT_EQ (restored.getParameterValue (P::coordinate), 1.0f);
    EXPECT_EQ (restored.getOscEnabled(), 1);
    EXPECT_EQ (CController::getInstance()->getRendererAddress(), "10.0.0.2");

    // A second record of the session does not move the renderer again.
    auto second = exampleRecord;
    // Byte 11 is the last digit of the address, which starts at byte 4: this record names
    // 10.0.0.3.
    second[11] = '3';
    addPlugin().setStateInformation (second.data(), static_cast<int> (second.size()));
    EXPECT_EQ (CController::getInstance()->getRendererAddress(), "10.0.0.2");
}

// A restore is the host's own doing: it sets the parameters it brings back,
// "osc on" among them, without a gesture, and as the host's change.
TEST_F (SavedState, ARestoreSetsItsParametersOnTheHostsBehalf)
{
    auto& saving = exampleInstance();
    // The example instance has the switch on; saving it off lets the restored 0 be told from the 1
    // in exampleRecord.
    saving.setOscEnabled (ChangeSource::editor, 0);
    juce::MemoryBlock saved;
    saving.getStateInformation (saved);

    auto& restored = addPlugin();
    // The codes are cleared and the recorder attached before the restore, so that both hold only
    // what the restore causes.
    forgetCodes (restored);
    HostCallRecorder host (restored);
    restored.setStateInformation (saved.getData(), static_cast<int> (saved.getSize()));
    const auto told = host.take();
    // The posted changes have to arrive before they are peeked at; otherwise the check that the
    // editor's slot stays empty could pass merely by being early.
    ASSERT_TRUE (allPostsDelivered (restored));

    struct Case
    {
        int index;
        float restoredValue;
        int code;
    };
    const Case cases[] {
        // clang-format off
        { P::objectNumber, 5.0f, ChangeCode::objectIdentity },
        { P::oscOn,        0.0f, ChangeCode::oscSwitch },
        { P::layerNumber,  3.0f, ChangeCode::layerNumber },
        { P::coordinate,   1.0f, ChangeCode::coordinate },
        // clang-format on
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (restored.getParameters()[c.index]->getName (32));
        // Counts the recorded calls of one kind for this case's parameter. Exactly one value call
        // is expected, so a restore that set a parameter twice would fail too.
        const auto callsOf = [&] (HostCallRecorder::Kind kind) {
            return std::count_if (told.begin(), told.end(), [&] (const auto& call) { return call.kind == kind && call.index == c.index; });
        };

        EXPECT_FLOAT_EQ (restored.getParameterValue (c.index), c.restoredValue);
        EXPECT_EQ (callsOf (HostCallRecorder::Kind::value), 1);
        EXPECT_EQ (callsOf (HostCallRecorder::Kind::gestureBegin) + callsOf (HostCallRecorder::Kind::gestureEnd), 0);
        EXPECT_TRUE (restored.peekChange (ConsumerSlot::controller, c.code));
        EXPECT_FALSE (restored.peekChange (ConsumerSlot::editorSecondary, c.code)) << "the host's, not the editor's";
    }

    EXPECT_EQ (restored.getOscEnabled(), 0);
}

TEST_F (SavedState, AStateSavedByOneInstanceRestoresIntoANewInstanceOfANewController)
{
    juce::MemoryBlock saved;
    exampleInstance().getStateInformation (saved);
    // Destroys the controller along with its last instance, so the address found below can only
    // come from the saved bytes.
    plugins.clear();
    ASSERT_EQ (CController::getInstanceWithoutCreating(), nullptr);

    auto& fresh = addPlugin();
    fresh.setStateInformation (saved.getData(), static_cast<int> (saved.getSize()));
    EXPECT_EQ (fresh.getObjectNumber(), 5);
    EXPECT_EQ (fresh.getRendererAddress(), "10.0.0.2");
}

TEST_F (SavedState, RestoringTheSameObjectNumberPostsNoIdentityChange)
{
    auto& plugin = exampleInstance();
    // The instance already has object number 5, the same as the record. Setup posted codes of its
    // own, which have to be gone before the restore.
    forgetCodes (plugin);

    plugin.setStateInformation (exampleRecord.data(), static_cast<int> (exampleRecord.size()));
    // Waiting here gives the negative check below its meaning: a change still on its way would not
    // be seen.
    ASSERT_TRUE (allPostsDelivered (plugin));
    EXPECT_FALSE (plugin.peekChange (ConsumerSlot::editor, ChangeCode::objectIdentity));
}

TEST_F (SavedState, AnEmptyRecordResetsLayerAndCoordinateButKeepsTheRenderer)
{
    auto& plugin = exampleInstance();
    forgetCodes (plugin);

    // Reads as a record with no fields: the numbers come out as 0 and the address as empty. The
    // object number goes from 5 to 1, which is why an identity change is awaited below.
    plugin.setStateInformation (nullptr, 0);

    EXPECT_FLOAT_EQ (plugin.getParameterValue (P::layerNumber), 1.0f);
    EXPECT_FLOAT_EQ (plugin.getParameterValue (P::coordinate), 0.0f);
    EXPECT_EQ (plugin.getObjectNumber(), 1) << "object number 0 is clamped to 1";
    EXPECT_TRUE (waitUntil ([&] { return plugin.peekChange (ConsumerSlot::editor, ChangeCode::objectIdentity); }));
    EXPECT_EQ (plugin.getOscEnabled(), 0);
    EXPECT_EQ (plugin.getRendererAddress(), "10.0.0.2");

    // Even on a fresh controller an empty address must not cut the link.
    plugins.clear();
    auto& fresh = addPlugin();
    fresh.setStateInformation (nullptr, 0);
    EXPECT_EQ (fresh.getRendererAddress(), "127.0.0.1");
}

TEST_F (SavedState, EveryPrefixOfARecordReadsAsDocumented)
{
    auto record = exampleRecord;
    // Byte 13 is the low byte of the object number. 42 differs from every other number in the
    // record, so a field read from the wrong place would show.
    record[13] = 0x2a; // object number 42

    for (std::size_t length = 0; length <= record.size() + 11; ++length)
    {
        std::vector<std::uint8_t> data (record.begin(), record.begin() + static_cast<std::ptrdiff_t> (std::min (length, record.size())));
        // Up to 29 bytes this changes nothing; beyond that it adds up to 11 bytes of 0x7f, which
        // must not alter any field.
        data.resize (length, 0x7f);
        const auto read = StateRecord::read (data.data(), data.size());

        // A field counts only when its last byte is there. With 16 bytes, three of the object
        // number's four are present and it still reads as 0; with 17 it is 42.
        const auto has = [&] (std::size_t end) { return length >= end; };
        EXPECT_EQ (read.versionWord, has (4) ? 65536u : 0u) << length;
        EXPECT_EQ (read.rendererAddress, has (13) ? "10.0.0.2" : "") << length << ": an address without its zero byte is none";
        EXPECT_EQ (read.objectNumber, has (17) ? 42 : 0) << length;
        EXPECT_EQ (read.oscSwitch, has (21) ? 1 : 0) << length;
        EXPECT_EQ (read.layerNumber, has (25) ? 3 : 0) << length;
        EXPECT_EQ (read.coordinateIndex, has (29) ? 1 : 0) << length;
    }
}

// The extensions start where the record ends: a prefix that ends inside the
// record has no such place, whatever bytes follow the record.
TEST_F (SavedState, TheReaderSaysWhereTheRecordEnds)
{
    for (std::size_t length = 0; length <= exampleRecord.size() + 11; ++length)
    {
        std::vector<std::uint8_t> data (exampleRecord.begin(), exampleRecord.begin() + static_cast<std::ptrdiff_t> (std::min (length, exampleRecord.size())));
        data.resize (length, 0x7f);
        const auto end = StateRecord::read (data.data(), data.size()).end;

        // One byte short of the 29 there is no end at all. From 29 on the end stays at 29, however
        // many bytes of padding follow.
        if (length < exampleRecord.size())
            EXPECT_FALSE (end.has_value()) << length;
        else
            EXPECT_EQ (end, std::optional<std::size_t> (exampleRecord.size())) << length;
    }

    const std::vector<std::uint8_t> unterminated { 0, 0, 1, 0, '1', '0', '.', '0' };
    EXPECT_FALSE (StateRecord::read (unterminated.data(), unterminated.size()).end.has_value()) << "an address without its zero byte";
}

// A record that ends inside its address names no renderer: not the shorter
// address, which is another host, nor megabytes of text that every later save
// of every instance would carry.
TEST_F (SavedState, ARecordWhoseAddressCannotBeReadLeavesTheRendererAndTheNextSaveAlone)
{
    const Bytes version { 0x00, 0x00, 0x01, 0x00 };
    const Bytes cut = joined (version, { '1', '0', '.', '7', '7', '.', '0', '.', '1', '2' }); // of 10.77.0.123
    // 4u << 20 is 4,194,304 bytes of text without a zero byte.
    const auto endless = joined (version, Bytes (4u << 20, '1'));
    // One character more than the longest address, but properly ended by a zero byte. The reader
    // can therefore step over the text and still take the four integers after it: object number 7,
    // osc on, layer 3 and coordinate 1.
    auto overlong = joined (version, Bytes (SavedAddress::longestAddress + 1, 'h'));
    overlong.push_back (0);
    for (const auto value : { 7, 1, 3, 1 })
        appendInt (overlong, value);

    const struct
    {
        const char* what;
        // Refers to the byte vectors above without copying them, the 4 MiB one included; they have
        // to outlive the table.
        const Bytes& state;
        int objectNumber;
    } cases[] {
        // clang-format off
        { "cut inside its address",                  cut,      1 },
        { "4 MiB with no zero byte",                 endless,  1 },
        { "longer than any host name, then the rest", overlong, 7 },
        // clang-format on
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto& fresh = addPlugin();
        restore (fresh, c.state);
        EXPECT_EQ (fresh.getObjectNumber(), c.objectNumber);
        EXPECT_EQ (beginningOf (CController::getInstance()->getRendererAddress()), "127.0.0.1");
        EXPECT_FALSE (CController::getInstance()->getChosenRenderer().has_value()) << "no choice of the user's";

        // Saving again shows that nothing of the unreadable address was kept: the new record names
        // the controller's own address and fills the whole block.
        const auto saved = savedState (fresh);
        const auto record = StateRecord::read (saved.data(), saved.size());
        EXPECT_EQ (beginningOf (record.rendererAddress), "127.0.0.1");
        EXPECT_EQ (record.end, std::optional<std::size_t> (saved.size())) << saved.size() << " bytes saved: the bare record and nothing after it";
        // Ends the controller as well, so that an address taken by one case cannot reach the next.
        plugins.clear();
    }
}

TEST_F (SavedState, RandomBlocksNeverLeaveAParameterOutOfRange)
{
    auto& plugin = addPlugin();
    // A fixed seed and the standard generator give the same blocks on every run, so a failing
    // round can be repeated.
    std::mt19937 random (20231219);

    for (int round = 0; round < 300; ++round)
    {
        // Lengths run from 0 to 47. A complete record takes at least 21 bytes, with an empty
        // address, so blocks both shorter and longer than that occur.
        std::vector<std::uint8_t> block (random() % 48);
        for (auto& byte : block)
            byte = static_cast<std::uint8_t> (random());

        // The same instance takes all 300 blocks, so each restore starts from whatever the one
        // before it left.
        plugin.setStateInformation (block.data(), static_cast<int> (block.size()));

        // getValue() is the normalised value, which has to stay within 0 to 1 whatever the
        // parameter's own range is.
        for (auto* parameter : plugin.getParameters())
            ASSERT_TRUE (parameter->getValue() >= 0.0f && parameter->getValue() <= 1.0f) << round;

        ASSERT_GE (plugin.getObjectNumber(), 1);
        ASSERT_LE (plugin.getObjectNumber(), 128);
        ASSERT_LE (plugin.getOscEnabled(), 1);
        ASSERT_EQ (static_cast<float> (plugin.getOscEnabled()), plugin.getParameterValue (P::oscOn)) << "one owner of the switch";
    }

    plugin.setStateInformation (exampleRecord.data(), -5);
    EXPECT_FLOAT_EQ (plugin.getParameterValue (P::layerNumber), 1.0f) << "a negative size reads as empty";
}

// The word holds the major number in its upper 16 bits and the minor in its lower 16, so "1.7" is
// 65536 + 7 = 65543. Each part keeps only its low 16 bits: the minor 70000 becomes 4464, and the
// major -1 becomes 0xffff. Text without a leading number gives 0, and parts after the minor do not
// count.
TEST (CVersion, ReadsMajorAndMinorFromTheText)
{
    struct Case
    {
        const char* text;
        std::uint32_t word;
    };
    const Case cases[] {
        // clang-format off
        { "1.0.1.20230510", 65536 }, { "2", 131072 }, { "1.7", 65543 }, { "", 0 },
        { "1.70000", 65536 + 4464 }, { " 3.x", 196608 }, { "abc", 0 }, { "-1.2", 0xffff0002u },
        { "2.0.1.20231219", 131072 },
        // clang-format on
    };

    for (const auto& c : cases)
        EXPECT_EQ (CVersion (juce::String (c.text)).getWord(), c.word) << c.text;

    // The way back: a version made from a word splits into the same two numbers.
    EXPECT_EQ (CVersion (65543).getMajor(), 1);
    EXPECT_EQ (CVersion (65543).getMinor(), 7);
    EXPECT_EQ (juce::String (StateRecord::processorVersionText()), "1.0.1.20230510");
}
