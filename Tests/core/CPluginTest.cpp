/*
 * Exercises the plugin as a host, an editor and the renderer link would: it creates and destroys
 * instances, runs audio blocks, changes parameters from different sources and restores state. Most
 * changes are observed through change codes, which are posted to separate consumer slots and may
 * be delivered after the call that caused them. Tests therefore clear the board with settle, make
 * one change, wait for delivery and only then check which slots hold the code. The fixture owns
 * the instances, and the controller they share must disappear with the last of them.
 */
#include "core/CPlugin.h"
#include "link/CController.h"

#include "AllocationCounter.h"
#include "BoardMarker.h"

#include <gtest/gtest.h>

#include <thread>
#include <utility>

using namespace cmachine;
using namespace cmachine::testing;

namespace
{
namespace P = ParameterIndex;

// A play head that reports a position every time, but a tempo only if it was given one. An empty
// optional thus stands for a host that knows its position and not its tempo.
class FixedPlayHead : public juce::AudioPlayHead
{
public:
    explicit FixedPlayHead (juce::Optional<double> bpmToReport) : bpm (bpmToReport) {}

    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm (bpm);
        return info;
    }

private:
    juce::Optional<double> bpm;
};

// Owns the instances of a test and checks after each test that none of them left the controller
// behind, since a leftover would carry numbering and addresses into the next test.
class PluginTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        // The instances must go before the check below. Left to the destructor of the fixture,
        // they would still be alive at that point.
        plugins.clear();
        ASSERT_EQ (CController::getInstanceWithoutCreating(), nullptr) << "the last instance takes the controller down";
    }

    CPlugin& addPlugin()
    {
        plugins.push_back (std::make_unique<CPlugin>());
        // The controller's tick would take codes that these tests look for.
        CController::getInstance()->stopTimer();
        // The reference is to the heap object, so it stays valid when the vector grows, and ends
        // when that entry is popped or cleared.
        return *plugins.back();
    }

    /** Drops every code already on the board, so that a test sees only its own. */
    static void settle (CPlugin& plugin)
    {
        ASSERT_TRUE (forgetAllCodes (plugin));
    }

    // Allows the code up to 500 ms to appear, as a post need not be delivered when the call that
    // made it returns. A check that a code is absent is only meaningful after such a wait or after
    // allPostsDelivered.
    static bool arrives (CPlugin& plugin, int slot, int code)
    {
        return waitUntil ([&] { return plugin.peekChange (slot, code); }, std::chrono::milliseconds (500));
    }

    static void runBlock (CPlugin& plugin, juce::AudioBuffer<float>& audio, juce::MidiBuffer& midi)
    {
        plugin.processBlock (audio, midi);
    }

    std::vector<std::unique_ptr<CPlugin>> plugins;
};
} // namespace

TEST_F (PluginTest, NewInstancesAreNumberedOneAboveTheHighestInUse)
{
    auto& first = addPlugin();
    auto& second = addPlugin();
    EXPECT_EQ (first.getObjectNumber(), 1);
    EXPECT_EQ (second.getObjectNumber(), 2);

    // Leaves 2 to 6 free and makes 7 the highest number in use, which separates "highest plus one"
    // (8) from "lowest free" (2).
    second.setObjectNumber (ChangeSource::editor, 7);
    EXPECT_EQ (addPlugin().getObjectNumber(), 8) << "one above the highest, not the lowest free number";
}

TEST_F (PluginTest, TheOnlyInstanceTakesTheControllerWithIt)
{
    addPlugin();
    // Asks without creating, as an ordinary request for the instance could make the very
    // controller whose absence is checked further down.
    auto* controller = CController::getInstanceWithoutCreating();
    ASSERT_NE (controller, nullptr);

    plugins.clear();
    EXPECT_EQ (CController::getInstanceWithoutCreating(), nullptr);

    // Number 1 and the default address show that the new controller starts over and inherits
    // nothing from the destroyed one.
    auto& fresh = addPlugin();
    EXPECT_EQ (fresh.getObjectNumber(), 1);
    EXPECT_EQ (fresh.getRendererAddress(), "127.0.0.1");
}

TEST_F (PluginTest, LeavingOneOfTwoKeepsTheControllerAndTellsTheOther)
{
    auto& stays = addPlugin();
    addPlugin();
    // Removes the codes that the second instance's arrival caused, so that the list change seen
    // below can only come from its departure.
    settle (stays);

    // Destroys the second instance. The reference to the first stays valid because that object is
    // not moved.
    plugins.pop_back();
    EXPECT_NE (CController::getInstanceWithoutCreating(), nullptr);
    // The wait for the editor's code comes first, so the controller slot is looked at only after
    // the change has been delivered.
    EXPECT_TRUE (arrives (stays, ConsumerSlot::editor, ChangeCode::instanceList));
    EXPECT_FALSE (stays.peekChange (ConsumerSlot::controller, ChangeCode::instanceList));
}

TEST_F (PluginTest, ParameterIdsAreTheirIndicesWrittenWithTwoDigits)
{
    auto& plugin = addPlugin();
    const auto& parameters = plugin.getParameters();
    // Pins the number of parameters: since an ID is made from the index, adding or moving one
    // would change what IDs mean.
    ASSERT_EQ (parameters.size(), 24);

    for (int index = 0; index < parameters.size(); ++index)
    {
        const auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameters[index]);
        ASSERT_NE (withId, nullptr);
        // Index 3 must give "03" and index 23 must give "23".
        EXPECT_EQ (withId->getParameterID(), juce::String (index).paddedLeft ('0', 2));
        EXPECT_EQ (withId->getVersionHint(), 0);
    }
}

TEST_F (PluginTest, TempoComesFromThePlayHeadOrDefaultsTo120)
{
    auto& plugin = addPlugin();
    // The value before any block, 121, differs from the fallback of 120, so the checks below
    // cannot pass on a tempo that was never updated.
    EXPECT_FLOAT_EQ (plugin.getTempo(), 121.0f) << "before the first block";

    juce::AudioBuffer<float> audio (2, 64);
    juce::MidiBuffer midi;

    struct Case
    {
        juce::Optional<double> hostTempo;
        float expected;
    };
    // Usable and unusable tempos are mixed on purpose. After 90 the row with 0 must give 120,
    // which shows that a missing, zero, negative or NaN tempo falls back to the default and does
    // not keep the previous value.
    const Case cases[] { { 90.0, 90.0f }, { 0.0, 120.0f }, { {}, 120.0f }, { -30.0, 120.0f }, { std::numeric_limits<double>::quiet_NaN(), 120.0f }, { 174.5, 174.5f } };

    for (const auto& c : cases)
    {
        FixedPlayHead playHead (c.hostTempo);
        plugin.setPlayHead (&playHead);
        runBlock (plugin, audio, midi);
        EXPECT_FLOAT_EQ (plugin.getTempo(), c.expected);
    }

    // The play head of the last round no longer exists, so the plugin's pointer to it must be
    // replaced before another block runs. Having no play head at all also gives 120.
    plugin.setPlayHead (nullptr);
    runBlock (plugin, audio, midi);
    EXPECT_FLOAT_EQ (plugin.getTempo(), 120.0f);
}

TEST_F (PluginTest, NoteOnRecallsASnapshotAndMidiAndAudioPassThroughUnchanged)
{
    auto& plugin = addPlugin();
    auto* snapshot = plugin.getFloatParameter (P::snapshotNumber);

    juce::AudioBuffer<float> audio (2, 128);
    // Each channel gets a different stretch of the sine, so swapped or copied channels would show
    // up as well as changed samples.
    for (int channel = 0; channel < 2; ++channel)
        for (int sample = 0; sample < 128; ++sample)
            audio.setSample (channel, sample, std::sin (0.01f * static_cast<float> (sample + 1000 * channel)));
    const juce::AudioBuffer<float> audioBefore (audio);

    juce::MidiBuffer midi;
    // Only the last of these events may recall a snapshot. The first is a note-on with velocity 0,
    // which MIDI treats as a note-off, followed by a controller and a real note-off. Note 60 on
    // channel 10 shows that the channel does not matter.
    midi.addEvent (juce::MidiMessage::noteOn (1, 30, static_cast<juce::uint8> (0)), 3);
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 7, 100), 5);
    midi.addEvent (juce::MidiMessage::noteOff (1, 40), 6);
    midi.addEvent (juce::MidiMessage::noteOn (10, 60, static_cast<juce::uint8> (99)), 9);
    // Copied before the block runs, because the plugin gets the original buffer and could alter it
    // in place.
    const auto midiBefore = midi;

    runBlock (plugin, audio, midi);

    EXPECT_FLOAT_EQ (snapshot->get(), 60.0f) << "velocity 0 ignored, channel 10 taken";

    ASSERT_EQ (midi.getNumEvents(), midiBefore.getNumEvents());
    // Both iterators advance together but only one is tested against its end. The ASSERT on the
    // event counts above keeps the other within its buffer.
    for (auto it = midi.begin(), expected = midiBefore.begin(); it != midi.end(); ++it, ++expected)
    {
        const auto event = *it, before = *expected;
        EXPECT_EQ (event.samplePosition, before.samplePosition);
        // The lengths must agree before the bytes are compared, as memcmp reads the same number of
        // bytes from both events.
        ASSERT_EQ (event.numBytes, before.numBytes);
        EXPECT_EQ (std::memcmp (event.data, before.data, static_cast<size_t> (event.numBytes)), 0);
    }

    for (int channel = 0; channel < 2; ++channel)
        EXPECT_EQ (std::memcmp (audio.getReadPointer (channel), audioBefore.getReadPointer (channel), 128 * sizeof (float)), 0);

    juce::MidiBuffer lowNote;
    // Note 60 gave snapshot 60, so the note number is used as it is. Note 0 would fall below the
    // first snapshot and gives 1.
    lowNote.addEvent (juce::MidiMessage::noteOn (1, 0, static_cast<juce::uint8> (100)), 0);
    runBlock (plugin, audio, lowNote);
    EXPECT_FLOAT_EQ (snapshot->get(), 1.0f) << "note 0 recalls snapshot 1";
    EXPECT_TRUE (arrives (plugin, ConsumerSlot::controller, ChangeCode::snapshotNumber));
}

TEST_F (PluginTest, ProcessBlockAllocatesNothing)
{
    auto& plugin = addPlugin();
    juce::AudioBuffer<float> audio (2, 512);
    FixedPlayHead playHead (133.0);
    plugin.setPlayHead (&playHead);

    for (const auto events : { 0, 16, 256 })
    {
        juce::MidiBuffer midi;
        // Room is reserved, and the events are added, before the counter exists, so the test's own
        // allocations stay out of the count.
        midi.ensureSize (4096);

        // The velocity runs from 1 to 127 and is never 0, so all events are real note-ons. For i =
        // 200 this gives channel 9, note 72, velocity 74 and sample 200.
        for (int i = 0; i < events; ++i)
            midi.addEvent (juce::MidiMessage::noteOn (1 + i % 16, i % 128, static_cast<juce::uint8> (1 + i % 127)), i % 512);

        AllocationCounter allocations;
        runBlock (plugin, audio, midi);
        EXPECT_EQ (allocations.getCount(), 0u) << events << " MIDI events";
    }

    // The play head is local to this test while the fixture keeps the plugin until TearDown, so
    // the pointer is dropped here.
    plugin.setPlayHead (nullptr);
}

TEST_F (PluginTest, ChangeCodesFollowThePostingRules)
{
    auto& plugin = addPlugin();
    settle (plugin);

    struct Case
    {
        int index;
        float normalised;
        int code;
        bool posts;
    };
    // Some parameters post even when they are set to the value they have, others only on a real
    // change. Width shows the second kind: 0.5 is its present value of 1 and stays silent, while
    // 0.6 becomes 1.2 and posts.
    const Case cases[] {
        // clang-format off
        { P::layerOn,      1.0f, ChangeCode::layerOn,        true },   // same value, posts anyway
        { P::reverbOn,     1.0f, ChangeCode::reverbOn,       true },
        { P::objectNumber, 0.0f, ChangeCode::objectIdentity, true },
        { P::width,        0.5f, ChangeCode::width,          false },  // 1 of 0..2 again: no change
        { P::width,        0.6f, ChangeCode::width,          true },
        { P::pairOn,       0.0f, ChangeCode::pairOn,         false },
        { P::x2,           0.9f, ChangeCode::position2,      true },
        { P::space,        0.5f, ChangeCode::space,          true },
        // clang-format on
    };

    for (const auto& c : cases)
    {
        auto* parameter = plugin.getParameters()[c.index];
        parameter->setValueNotifyingHost (c.normalised);
        // takeChange below looks once and does not wait. Without this step a late post would pass
        // for "does not post" and then turn up in a later row.
        ASSERT_TRUE (allPostsDelivered (plugin));
        EXPECT_EQ (plugin.takeChange (ConsumerSlot::controller, c.code), c.posts) << parameter->getName (32);
        settle (plugin);
    }
}

TEST_F (PluginTest, TheFirstThreeMasterLevelNotificationsAreSwallowed)
{
    auto& plugin = addPlugin();
    settle (plugin);
    auto* masterLevel = plugin.getParameters()[P::masterLevel];

    // Four different values, so that a missing code cannot be explained by a notification that
    // changed nothing.
    const float values[] { 0.1f, 0.2f, 0.3f, 0.4f };

    for (int i = 0; i < 4; ++i)
    {
        masterLevel->setValueNotifyingHost (values[i]);
        ASSERT_TRUE (allPostsDelivered (plugin));
        EXPECT_EQ (plugin.takeChange (ConsumerSlot::controller, ChangeCode::masterLevel), i == 3) << "notification " << i + 1;
    }
}

TEST_F (PluginTest, SetParameterValuePostsWithItsSourceAndLeavesLaterChangesTheHosts)
{
    auto& plugin = addPlugin();
    settle (plugin);

    plugin.setParameterValue (ChangeSource::editor, P::renderMode, 1.7f);
    EXPECT_EQ (plugin.getChoiceParameter (P::renderMode)->getCurrentChoiceName(), "full delay");
    EXPECT_TRUE (arrives (plugin, ConsumerSlot::editorSecondary, ChangeCode::renderMode)) << "source 0 reaches slot 1";

    // A value reported by the renderer must reach the editor but not the controller slot, from
    // where it would be sent back to the renderer.
    plugin.setParameterValue (ChangeSource::link, P::reverbOn, 0.0f);
    EXPECT_TRUE (arrives (plugin, ConsumerSlot::editor, ChangeCode::reverbOn));
    EXPECT_FALSE (plugin.peekChange (ConsumerSlot::controller, ChangeCode::reverbOn)) << "never echoed to the renderer";

    // The host's own change of the same parameter, on the same thread, is the host's again.
    settle (plugin);
    // The source given to setParameterValue holds for that call only. If it stayed in force on
    // this thread, the host's change would count as the renderer's and never reach the controller
    // slot.
    plugin.getParameters()[P::reverbOn]->setValueNotifyingHost (1.0f);
    EXPECT_TRUE (arrives (plugin, ConsumerSlot::controller, ChangeCode::reverbOn));
    EXPECT_FALSE (plugin.peekChange (ConsumerSlot::editorSecondary, ChangeCode::reverbOn));

    // With 24 parameters, 24 is the first index past the end. Writing to an index outside the
    // range does nothing, and reading it gives 0.
    for (const auto index : { -1, 24, 1000 })
    {
        plugin.setParameterValue (ChangeSource::editor, index, 1.0f);
        EXPECT_FLOAT_EQ (plugin.getParameterValue (index), 0.0f);
    }
}

/** A host that, told of a change, restores a saved state on a thread of its
    own and waits for it. */
class RestoringHost : private juce::AudioProcessorParameter::Listener
{
public:
    // Keeps references to the plugin and the state, so both must outlive this object. It listens
    // from construction until destruction.
    RestoringHost (CPlugin& pluginToRestore, const juce::MemoryBlock& stateToRestore, int watchedIndex)
        : plugin (pluginToRestore), state (stateToRestore), watched (*plugin.getParameters()[watchedIndex])
    {
        watched.addListener (this);
    }

    ~RestoringHost() override { watched.removeListener (this); }

    // A copy would not be registered as a listener itself, so copying is ruled out.
    RestoringHost (const RestoringHost&) = delete;
    RestoringHost& operator= (const RestoringHost&) = delete;

private:
    void parameterValueChanged (int, float) override
    {
        // The flag is set before the restore begins, because the restore may change the watched
        // parameter and call back in here. Without it each such call would start another restore.
        if (std::exchange (restored, true))
            return;

        // Joining keeps the restore wholly inside the notification, so the parameter change that
        // caused it is still under way on the first thread. The restore must not need a lock that
        // the plugin holds while notifying, or neither thread would go on.
        std::thread ([this] { plugin.setStateInformation (state.getData(), static_cast<int> (state.getSize())); }).join();
    }

    void parameterGestureChanged (int, bool) override {}

    // Must stay declared before watched, whose initialiser reads this member.
    CPlugin& plugin;
    const juce::MemoryBlock& state;
    juce::AudioProcessorParameter& watched;
    bool restored = false;
};

TEST_F (PluginTest, ARestoreOnTheHostsThreadDuringARendererReportLeavesTheReportTheRenderers)
{
    auto& plugin = addPlugin();
    plugin.setParameterValue (ChangeSource::host, P::layerNumber, 4.0f);
    juce::MemoryBlock state;
    plugin.getStateInformation (state);
    // Moves the layer from the saved 4 back to 1, so that the restore brings a real change whose
    // code can be traced to the host.
    plugin.setParameterValue (ChangeSource::host, P::layerNumber, 1.0f);
    settle (plugin);

    // The message thread is in the middle of a renderer report when the host
    // restores the state on a thread of its own.
    {
        const RestoringHost host (plugin, state, P::width);
        // This report sets off the restore halfway through. The next one follows after the restore
        // has ended, and must still count as the renderer's.
        plugin.setParameterValue (ChangeSource::link, P::width, 0.5f);
        plugin.setParameterValue (ChangeSource::link, P::reverbLevel, -20.0f);
    }

    ASSERT_TRUE (allPostsDelivered (plugin));

    for (const auto code : { ChangeCode::width, ChangeCode::reverbLevel })
    {
        EXPECT_TRUE (plugin.peekChange (ConsumerSlot::editorSecondary, code)) << code << " came from the renderer";
        EXPECT_FALSE (plugin.peekChange (ConsumerSlot::controller, code)) << code << " would go back to the renderer";
    }

    // Layer number was changed by the restore alone, so its route shows the source the restoring
    // thread was given, while width and reverb level show that of the reporting thread.
    EXPECT_TRUE (plugin.peekChange (ConsumerSlot::controller, ChangeCode::layerNumber)) << "the restore is the host's";
    EXPECT_FALSE (plugin.peekChange (ConsumerSlot::editorSecondary, ChangeCode::layerNumber));
}

TEST_F (PluginTest, ValuesAreReadAsPlainOrWholeNumbers)
{
    auto& plugin = addPlugin();
    plugin.setParameterValue (ChangeSource::editor, P::layerLevel, -6.25f);
    plugin.setParameterValue (ChangeSource::editor, P::space, 3.0f);
    // A switch holds whole numbers: 1.9 loses its fraction and reads as 1, and NaN becomes 0.
    plugin.setParameterValue (ChangeSource::editor, P::pairOn, 1.9f);
    plugin.setParameterValue (ChangeSource::editor, P::masterOn, std::numeric_limits<float>::quiet_NaN());

    EXPECT_FLOAT_EQ (plugin.getParameterValue (P::layerLevel), -6.25f);
    EXPECT_FLOAT_EQ (plugin.getParameterValue (P::space), 3.0f);
    EXPECT_FLOAT_EQ (plugin.getParameterValue (P::pairOn), 1.0f);
    EXPECT_FLOAT_EQ (plugin.getParameterValue (P::masterOn), 0.0f);
}

TEST_F (PluginTest, AcceptsLayoutsWithTheSameMainInputAndOutput)
{
    auto& plugin = addPlugin();
    using Set = juce::AudioChannelSet;

    struct Case
    {
        Set in, out;
        bool accepted;
    };
    // Equal layouts pass whatever their channel count. Unequal ones fail in both directions, with
    // fewer inputs than outputs and with more.
    const Case cases[] {
        // clang-format off
        { Set::stereo(), Set::stereo(), true },
        { Set::mono(), Set::mono(), true },
        { Set::create7point1(), Set::create7point1(), true },
        { Set::create5point1(), Set::create5point1(), true },
        { Set::mono(), Set::stereo(), false },
        { Set::create7point1(), Set::stereo(), false },
        // clang-format on
    };

    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.in);
        layout.outputBuses.add (c.out);
        EXPECT_EQ (plugin.checkBusesLayoutSupported (layout), c.accepted) << c.in.getDescription() << " -> " << c.out.getDescription();
    }
}

TEST_F (PluginTest, ChoosingTheActivePositionPostsIt)
{
    auto& plugin = addPlugin();
    settle (plugin);

    // Going to position 2 first makes the later step to 1 a change as well, so each position's own
    // code can be seen.
    plugin.setActivePosition (2);
    EXPECT_TRUE (arrives (plugin, ConsumerSlot::controller, ChangeCode::position2));
    plugin.setActivePosition (1);
    EXPECT_TRUE (arrives (plugin, ConsumerSlot::controller, ChangeCode::position1));
    EXPECT_EQ (plugin.getActivePosition(), 1);
}
