/*
 * Changes parameters of plugin instances, runs controller ticks and compares what the peer
 * received: paths, types, values, order and the tick of arrival. The usual sequence is to make a
 * change, wait until it has been delivered, tick and then read; a tick without that wait could run
 * before the change reaches the controller's slot and send nothing. The first part takes one
 * message per parameter, the next follows tempo and keep-alives with a play head in the host's
 * role, and the last covers the order within one tick and the ticks of a session where nothing
 * changes. Ticks are called directly, so time is a count of calls and not a matter of the clock.
 */
#include "LinkTestFixture.h"

#include <functional>
#include <iterator>

using namespace cmachine;
using namespace cmachine::testing;

namespace
{
namespace P = ParameterIndex;
namespace C = ChangeCode;

// One parameter change and the message it must cause. The value set and the value sent can differ:
// a layer level of -6.25 goes out as -6.3, one of -6.24 as -6.2, and a new layer number sends a
// request with the object number 7.
struct OutgoingCase
{
    const char* name;
    int parameterIndex;
    float value;
    // The change to wait for before the tick. Coordinates of one position share a code, so y2 is
    // awaited as position2.
    int code;
    const char* path;
    // The OSC type tags in order, one character per argument and without the leading comma.
    const char* types;
    // The complete argument list. A position carries its unchanged coordinates too, so setting x
    // to 0.25 expects 0.25, 0.5 and 0.5.
    std::vector<double> arguments;
};

void PrintTo (const OutgoingCase& c, std::ostream* os) { *os << c.name; }

// Object 7 on layer 3 throughout.
const OutgoingCase outgoingCases[] {
    // clang-format off
    { "position",         P::x,               0.25f,  C::position1,       "/cm/plugin/obj/pos/xyz/7",         "fff", { 0.25, 0.5, 0.5 } },
    { "pairPosition",     P::y2,              0.75f,  C::position2,       "/cm/plugin/obj/pos/xyz/8",         "fff", { 0.5, 0.75, 0.5 } },
    { "layerNumber",      P::layerNumber,     5.0f,   C::layerNumber,     "/cm/plugin/obj/request/7",         "i",   { 7 } },
    { "layerLevelUp",     P::layerLevel,      -6.25f, C::layerLevel,      "/cm/plugin/layer/3/obj/level/7",   "f",   { -6.3 } },
    { "layerLevelDown",   P::layerLevel,      -6.24f, C::layerLevel,      "/cm/plugin/layer/3/obj/level/7",   "f",   { -6.2 } },
    { "layerOn",          P::layerOn,         0.0f,   C::layerOn,         "/cm/plugin/layer/3/obj/on/7",      "i",   { 0 } },
    { "width",            P::width,           1.5f,   C::width,           "/cm/plugin/obj/render/width/7",    "f",   { 1.5 } },
    { "renderMode",       P::renderMode,      2.0f,   C::renderMode,      "/cm/plugin/obj/render/mode/7",     "i",   { 2 } },
    { "reverbLevel",      P::reverbLevel,     -20.0f, C::reverbLevel,     "/cm/plugin/rev/obj/level/7",       "f",   { -20.0 } },
    { "reverbOn",         P::reverbOn,        0.0f,   C::reverbOn,        "/cm/plugin/rev/obj/on/7",          "i",   { 0 } },
    { "curvePosition",    P::curvePosition,   0.3f,   C::curvePosition,   "/cm/plugin/obj/curve/pos/7",       "f",   { 0.3 } },
    { "space",            P::space,           3.0f,   C::space,           "/cm/plugin/obj/space/7",           "i",   { 3 } },
    { "pairOn",           P::pairOn,          1.0f,   C::pairOn,          "/cm/plugin/obj/pair/on/7",         "i",   { 1 } },
    { "spread",           P::spread,          0.5f,   C::spread,          "/cm/plugin/obj/pair/spread/7",     "f",   { 0.5 } },
    { "masterLevel",      P::masterLevel,     -3.5f,  C::masterLevel,     "/cm/plugin/master/level",          "f",   { -3.5 } },
    { "masterOn",         P::masterOn,        1.0f,   C::masterOn,        "/cm/plugin/master/on",             "i",   { 1 } },
    { "snapshotRewrite",  P::snapshotRewrite, 1.0f,   C::snapshotRewrite, "/cm/plugin/snapshot/rewrite",      "i",   { 1 } },
    { "snapshotNumber",   P::snapshotNumber,  12.0f,  C::snapshotNumber,  "/cm/plugin/snapshot/num",          "f",   { 12.0 } },
    // clang-format on
};

class OutgoingMessage : public LinkTest,
                        public ::testing::WithParamInterface<OutgoingCase>
{
protected:
    // Gives an instance whose next master level change does go out. The loop uses up the
    // notifications that post nothing, with the three different levels -60, -59 and -58 so that
    // each call is a real change.
    CPlugin& objectSevenOnLayerThree()
    {
        auto& plugin = addPlugin();
        plugin.setObjectNumber (ChangeSource::host, 7);
        plugin.setParameterValue (ChangeSource::host, P::layerNumber, 3.0f);

        // The first three master level notifications of an instance post nothing.
        for (int i = 0; i < 3; ++i)
            plugin.setParameterValue (ChangeSource::host, P::masterLevel, -60.0f + static_cast<float> (i));

        // Without this the new object number, layer and level would still be waiting and go out in
        // the test's own tick.
        quiesce();
        return plugin;
    }

    // Compares types before values, since an int 1 and a float 1 would look alike once converted
    // to double.
    static void expectArguments (const ReceivedMessage& message, const char* types, const std::vector<double>& expected)
    {
        EXPECT_EQ (message.types, types) << message.path;
        // Guards the indexing in the loop below. It ends this helper alone; the calling test goes
        // on with the failure recorded.
        ASSERT_EQ (static_cast<std::size_t> (message.arguments.size()), expected.size());

        for (std::size_t i = 0; i < expected.size(); ++i)
            EXPECT_NEAR (static_cast<double> (message.arguments[static_cast<int> (i)]), expected[i], 1.0e-6) << message.path << " argument " << i;
    }
};
} // namespace

// Runs the full path of a change: set by the host, delivered to the controller's slot, sent by one
// tick and then gone from the slot, so that the next tick doesn't repeat it.
TEST_P (OutgoingMessage, CarriesTheValueTheParameterHasAtTheTick)
{
    const auto& c = GetParam();
    auto& plugin = objectSevenOnLayerThree();

    plugin.setParameterValue (ChangeSource::host, c.parameterIndex, c.value);
    ASSERT_TRUE (reachesController (plugin, c.code));
    tick();

    const auto message = peer.nextMessageTo (c.path);
    ASSERT_TRUE (message.has_value()) << c.path;
    expectArguments (*message, c.types, c.arguments);
    EXPECT_FALSE (plugin.peekChange (ConsumerSlot::controller, c.code)) << "the code is used up";
}

INSTANTIATE_TEST_SUITE_P (Link, OutgoingMessage, ::testing::ValuesIn (outgoingCases),
                          [] (const auto& testCase) { return std::string (testCase.param.name); });

// The slot remembers that the width changed, not each value, and the value is read when the tick
// sends. Five changes from 0.2 to 1.2 therefore give one message with 1.2.
TEST_F (OutgoingMessage, ManyChangesBetweenTwoTicksGiveOneMessageWithTheLastValue)
{
    auto& plugin = objectSevenOnLayerThree();

    for (const auto width : { 0.2f, 0.4f, 0.6f, 0.8f, 1.2f })
        plugin.setParameterValue (ChangeSource::host, P::width, width);

    ASSERT_TRUE (reachesController (plugin, C::width));
    tick();

    // Everything is collected and counted, because reading a single message wouldn't reveal a
    // second one.
    const auto messages = peer.collectSentSoFar();
    std::vector<ReceivedMessage> widths;
    std::copy_if (messages.begin(), messages.end(), std::back_inserter (widths),
                  [] (const auto& m) { return m.path == "/cm/plugin/obj/render/width/7"; });

    ASSERT_EQ (widths.size(), 1u);
    expectArguments (widths.front(), "f", { 1.2 });
}

// The new number is compared with the last one alone and not with all earlier ones: 4 and 3 are
// requested, the repeated 3 is not, and the return to 4 is requested again.
TEST_F (OutgoingMessage, ARequestGoesOutForEveryNewObjectNumberButNeverTwiceInARow)
{
    auto& plugin = objectSevenOnLayerThree();

    struct Step
    {
        int number;
        bool requested;
    };
    const Step steps[] { { 4, true }, { 3, true }, { 3, false }, { 4, true } };

    for (const auto& step : steps)
    {
        plugin.setObjectNumber (ChangeSource::editor, step.number);
        // Waits for all posts instead of one particular code, because the step that repeats the
        // number need not post anything.
        ASSERT_TRUE (allPostsDelivered (plugin));
        tick();

        EXPECT_EQ (peer.receivedSoFar ("/cm/plugin/obj/request/" + juce::String (step.number)), step.requested) << step.number;
    }
}

// The second position goes to the object number plus one, here 5 for object 4. Receiving such a
// position depends on the pair switch; sending it doesn't.
TEST_F (OutgoingMessage, TheSecondPositionIsSentToThePairObjectWhateverPairOnSays)
{
    auto& plugin = objectSevenOnLayerThree();
    plugin.setObjectNumber (ChangeSource::host, 4);
    quiesce();
    // The premise: with the pair on, the message would prove nothing about the switch.
    ASSERT_EQ (plugin.getParameterValue (P::pairOn), 0.0f);

    plugin.setParameterValue (ChangeSource::host, P::x2, 0.9f);
    ASSERT_TRUE (reachesController (plugin, C::position2));
    tick();

    const auto message = peer.nextMessageTo ("/cm/plugin/obj/pos/xyz/5");
    ASSERT_TRUE (message.has_value());
    expectArguments (*message, "fff", { 0.9, 0.5, 0.5 });
}

// With position 2 active, a waiting change of position 1 is taken from the slot without a message.
// If it stayed there, an outdated position could go out once position 1 became active again.
TEST_F (OutgoingMessage, WhileTheSecondPositionIsActiveChangesOfTheFirstAreDropped)
{
    auto& plugin = objectSevenOnLayerThree();
    plugin.setActivePosition (2);
    quiesce();

    plugin.setParameterValue (ChangeSource::host, P::x, 0.1f);
    ASSERT_TRUE (reachesController (plugin, C::position1));
    tick();

    EXPECT_FALSE (peer.receivedSoFar ("/cm/plugin/obj/pos/xyz/7"));
    EXPECT_FALSE (plugin.peekChange (ConsumerSlot::controller, C::position1)) << "dropped, not kept for later";
}

// The tick with OSC off still empties the slot. Switching OSC on later must not bring out the
// spread of 1.7 that was set in between.
TEST_F (OutgoingMessage, ChangesWhileOscIsOffAreThrownAwayAndNeverSentLater)
{
    auto& plugin = objectSevenOnLayerThree();
    plugin.setParameterValue (ChangeSource::host, P::oscOn, 0.0f);
    quiesce();

    plugin.setParameterValue (ChangeSource::host, P::spread, 1.7f);
    ASSERT_TRUE (reachesController (plugin, C::spread));
    // This tick has to run while OSC is off, since it is the one that discards the change.
    tick();

    plugin.setParameterValue (ChangeSource::host, P::oscOn, 1.0f);
    ASSERT_TRUE (allPostsDelivered (plugin));
    tick (2);

    EXPECT_FALSE (peer.receivedSoFar ("/cm/plugin/obj/pair/spread/7"));
}

// The code has no message of its own, yet it is recorded among the sent codes, which are what the
// echo rule looks at.
TEST_F (OutgoingMessage, ACoordinateChangeSendsNothingButCountsAsSent)
{
    auto& plugin = objectSevenOnLayerThree();

    plugin.setParameterValue (ChangeSource::host, P::coordinate, 1.0f);
    ASSERT_TRUE (reachesController (plugin, C::coordinate));
    tick();

    for (const auto& message : peer.collectSentSoFar())
        EXPECT_EQ (message.path, "/cm/plugin/tempo") << "nothing but a tempo may go out";

    EXPECT_TRUE (plugin.getSentCodes().contains (C::coordinate));
}

// The tick walks over the instances in the order they were added. The second one is changed first
// here, but -1 from the first instance still goes out before -2 from the second.
TEST_F (OutgoingMessage, MasterChangesOfTwoInstancesGoOutInRegistrationOrder)
{
    auto& first = objectSevenOnLayerThree();
    auto& second = addPlugin();

    // The silent notifications are counted per instance, so the second one needs its own three.
    for (int i = 0; i < 3; ++i)
        second.setParameterValue (ChangeSource::host, P::masterLevel, -50.0f + static_cast<float> (i));

    quiesce();

    second.setParameterValue (ChangeSource::host, P::masterLevel, -2.0f);
    first.setParameterValue (ChangeSource::host, P::masterLevel, -1.0f);
    ASSERT_TRUE (reachesController (first, C::masterLevel));
    ASSERT_TRUE (reachesController (second, C::masterLevel));
    tick();

    // Both messages have the same path, so successive reads give them in the order of arrival.
    const auto one = peer.nextMessageTo ("/cm/plugin/master/level");
    const auto two = peer.nextMessageTo ("/cm/plugin/master/level");
    ASSERT_TRUE (one.has_value() && two.has_value());
    expectArguments (*one, "f", { -1.0 });
    expectArguments (*two, "f", { -2.0 });
}

//==============================================================================
namespace
{
// Plays the host's transport. It fills in the tempo and leaves the rest of the position
// information unset.
class FixedTempo : public juce::AudioPlayHead
{
public:
    explicit FixedTempo (double bpmToReport) : bpm (bpmToReport) {}

    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm (bpm);
        return info;
    }

    // Left open to change, so that a test can alter the host's tempo between two blocks.
    double bpm;
};

// Processes one short block, which is how an instance learns the host's tempo. A new tempo on the
// play head has no effect until a block has run.
void runBlock (CPlugin& plugin, FixedTempo& playHead)
{
    juce::AudioBuffer<float> audio (2, 32);
    juce::MidiBuffer midi;
    plugin.setPlayHead (&playHead);
    plugin.processBlock (audio, midi);
    // The plugin holds a plain pointer to the play head. Clearing it keeps the plugin from
    // reaching a play head that has since been destroyed.
    plugin.setPlayHead (nullptr);
}

// Returns the numbers, counted from 1, of the ticks that sent a tempo. A tick that sent two would
// be listed twice. Messages with other paths are read and dropped along the way, so they can't be
// examined afterwards.
std::vector<int> ticksWithTempo (RendererPeer& peer, int ticks, const std::function<void (int)>& beforeTick = {})
{
    std::vector<int> result;

    for (int i = 1; i <= ticks; ++i)
    {
        // The default argument is an empty function, and calling that would throw.
        if (beforeTick)
            beforeTick (i);

        CController::getInstance()->timerCallback();

        // The peer is emptied after every tick, since a message collected later could no longer be
        // matched to its tick.
        for (const auto& message : peer.collectSentSoFar())
            if (message.path == "/cm/plugin/tempo")
                result.push_back (i);
    }

    return result;
}

// Gives the distances between neighbours, so 1, 16 and 32 become 15 and 16. Fewer than two ticks
// give an empty list.
std::vector<int> intervals (const std::vector<int>& ticks)
{
    std::vector<int> result;

    for (std::size_t i = 1; i < ticks.size(); ++i)
        result.push_back (ticks[i] - ticks[i - 1]);

    return result;
}
} // namespace

// A new tempo is sent between the first instance's positions and its other changes. The first
// block with 120 is settled beforehand, which makes 90 a change of tempo and not the first one.
TEST_F (LinkTest, ATempoChangeGoesOutOnceRightAfterTheFirstInstancesPositions)
{
    auto& plugin = addPlugin();
    FixedTempo playHead (120.0);
    runBlock (plugin, playHead);
    quiesce();

    playHead.bpm = 90.0;
    runBlock (plugin, playHead);
    plugin.setParameterValue (ChangeSource::host, P::x, 0.3f);
    ASSERT_TRUE (reachesController (plugin, C::position1));
    tick();

    // Reads the next message whatever its path, because the order of the two is what matters.
    const auto first = peer.nextMessage();
    const auto second = peer.nextMessage();
    ASSERT_TRUE (first.has_value() && second.has_value());
    EXPECT_EQ (first->path, "/cm/plugin/obj/pos/xyz/1");
    EXPECT_EQ (second->path, "/cm/plugin/tempo");
    EXPECT_NEAR (static_cast<double> (second->arguments[0]), 90.0, 1.0e-6);

    // Three ticks are too few for a keep-alive, so a tempo here could only be a repetition.
    tick (3);
    EXPECT_FALSE (peer.receivedSoFar ("/cm/plugin/tempo")) << "sent on change only";
}

// The tempo sent at tick 1 doesn't restart the count: the next one comes at 16 and not at 17,
// which makes the first gap 15 and the later ones 16.
TEST_F (LinkTest, WithTheRendererSilentAKeepAliveGoesOutEverySixteenTicks)
{
    ASSERT_TRUE (allPostsDelivered (addPlugin()));

    // The first tick sends the tempo because it is new; keep-alives follow.
    EXPECT_EQ (ticksWithTempo (peer, 64), (std::vector<int> { 1, 16, 32, 48, 64 }));
}

// The new tempo would have gone out at tick 1 had an instance been on, as in the test before. With
// OSC off the list starts at 16, the first keep-alive.
TEST_F (LinkTest, WhenEveryInstanceIsOffTempoChangesStayButTheKeepAliveGoesOn)
{
    auto& plugin = addPlugin();
    plugin.setParameterValue (ChangeSource::host, P::oscOn, 0.0f);
    ASSERT_TRUE (allPostsDelivered (plugin));

    FixedTempo playHead (77.0);
    runBlock (plugin, playHead);

    EXPECT_EQ (ticksWithTempo (peer, 32), (std::vector<int> { 16, 32 })) << "only keep-alives, never the new tempo";
}

TEST_F (LinkTest, WithTheRendererAnsweringTheKeepAliveComesEveryFortySixTicks)
{
    ASSERT_TRUE (allPostsDelivered (addPlugin()));

    // The renderer reports every 20 ticks (1 s): the link is never idle for
    // want of answers, only for want of sends: 30 quiet ticks, then 16 more.
    const auto ticks = ticksWithTempo (peer, 150, [this] (int tick) {
        // Reports arrive before ticks 1, 21, 41 and so on. Consecutive ones carry different
        // values, such as 0.01, 0.21 and 0.41, so each is a real change.
        if (tick % 20 == 1)
            deliverToPlugin ("/cm/plugin/obj/curve/pos/1", { { 'f', 0.01f * static_cast<float> (tick % 50) } });
    });

    // The first tempo is the new tempo at tick 1; the keep-alives follow it.
    ASSERT_GE (ticks.size(), 3u);
    // The first gap starts at the new tempo of tick 1 and not at a keep-alive, so it is dropped.
    // At least three ticks are required above, because with fewer no gap would be left and two
    // empty lists would compare equal.
    auto gaps = intervals (ticks);
    gaps.erase (gaps.begin());
    // The expected list takes its length from the gaps found, so the length of the run can change
    // without touching this line.
    EXPECT_EQ (gaps, std::vector<int> (gaps.size(), 46)) << ::testing::PrintToString (ticks);
}

//==============================================================================
namespace
{
/** One step of a tick, in the tick's order. The path names the object as %o,
    its pair object as %p and its layer as %l; a step without a change of its
    own (index -1) comes from the setup. */
struct TickStep
{
    const char* what;
    int parameterIndex;
    float value;
    const char* path; ///< null: nothing goes out
};

// Has to equal the value in the table's layer number row. The setup uses layer 3, but values are
// read when they are sent, so the layer messages of the same tick already name layer 5.
constexpr int layerAfterTheChange = 5;

// The order of the rows is the order of sending that the test demands. The test derives both the
// changes and the expected paths from this table, so a new step has to be put in at its exact
// place. The object request appears three times because three separate causes lead to it.
const TickStep tickSteps[] {
    // clang-format off
    { "position",         P::x,               0.25f,  "/cm/plugin/obj/pos/xyz/%o" },
    { "pair position",    P::x2,              0.75f,  "/cm/plugin/obj/pos/xyz/%p" },
    { "object request",   -1,                 0.0f,   "/cm/plugin/obj/request/%o" },
    { "repeated request", -1,                 0.0f,   "/cm/plugin/obj/request/%o" },
    { "layer number",     P::layerNumber,     5.0f,   "/cm/plugin/obj/request/%o" },
    { "layer level",      P::layerLevel,      -6.0f,  "/cm/plugin/layer/%l/obj/level/%o" },
    { "layer switch",     P::layerOn,         0.0f,   "/cm/plugin/layer/%l/obj/on/%o" },
    { "width",            P::width,           1.5f,   "/cm/plugin/obj/render/width/%o" },
    { "render mode",      P::renderMode,      2.0f,   "/cm/plugin/obj/render/mode/%o" },
    { "reverb level",     P::reverbLevel,     -20.0f, "/cm/plugin/rev/obj/level/%o" },
    { "reverb switch",    P::reverbOn,        0.0f,   "/cm/plugin/rev/obj/on/%o" },
    { "curve position",   P::curvePosition,   0.3f,   "/cm/plugin/obj/curve/pos/%o" },
    { "space",            P::space,           3.0f,   "/cm/plugin/obj/space/%o" },
    { "pair switch",      P::pairOn,          1.0f,   "/cm/plugin/obj/pair/on/%o" },
    { "spread",           P::spread,          0.5f,   "/cm/plugin/obj/pair/spread/%o" },
    { "coordinate",       P::coordinate,      1.0f,   nullptr },
    { "master level",     P::masterLevel,     -3.5f,  "/cm/plugin/master/level" },
    { "master switch",    P::masterOn,        1.0f,   "/cm/plugin/master/on" },
    { "snapshot rewrite", P::snapshotRewrite, 1.0f,   "/cm/plugin/snapshot/rewrite" },
    { "snapshot number",  P::snapshotNumber,  12.0f,  "/cm/plugin/snapshot/num" },
    // clang-format on
};

// For object 4 the pair object is 5. The step must have a path; the caller leaves out those
// without one.
juce::String pathFor (const TickStep& step, int objectNumber)
{
    return juce::String (step.path).replace ("%o", juce::String (objectNumber)).replace ("%p", juce::String (objectNumber + 1)).replace ("%l", juce::String (layerAfterTheChange));
}
} // namespace

// Lets everything that a tick can send fall due at once and compares the whole sequence of paths,
// for two instances. The changes are made in reverse, so an implementation that sent them in the
// order of their arrival would fail.
TEST_F (LinkTest, OneTickSendsEachInstancesChangesInStepOrderWithTheTempoAfterTheFirstPositions)
{
    // Two apart or more, so that the pair objects 5 and 8 don't coincide with the other instance's
    // own number.
    const int objectNumbers[] { 4, 7 };
    FixedTempo playHead (120.0);

    for (const auto objectNumber : objectNumbers)
    {
        auto& plugin = addPlugin();
        // Numbered as the controller numbers a new instance, so that no
        // request goes out yet.
        plugin.setParameterValue (ChangeSource::link, P::objectNumber, static_cast<float> (objectNumber));
        plugin.setParameterValue (ChangeSource::host, P::layerNumber, 3.0f);

        // The first three master level notifications of an instance post nothing.
        for (int i = 0; i < 3; ++i)
            plugin.setParameterValue (ChangeSource::host, P::masterLevel, -60.0f + static_cast<float> (i));

        runBlock (plugin, playHead);
    }

    quiesce();
    // The repeated request goes out in the 47th tick of an instance.
    tick (45);
    // The result is dropped on purpose: it empties the peer, so that what is collected later comes
    // from the tick under test.
    peer.collectSentSoFar();

    // Every change waits, made in the reverse of the tick's order, and the
    // host's tempo changes.
    playHead.bpm = 96.0;

    for (auto& plugin : plugins)
    {
        // Rows with index -1 have no parameter to set. Their requests come from the post after
        // this loop and from the ticks already run.
        for (auto step = std::rbegin (tickSteps); step != std::rend (tickSteps); ++step)
            if (step->parameterIndex >= 0)
                plugin->setParameterValue (ChangeSource::host, step->parameterIndex, step->value);

        // As opening an editor does: the instance asks for its object.
        plugin->postChange (ChangeSource::host, C::objectIdentity);
        // Makes the instance take over the tempo of 96, which puts the tempo message into the same
        // tick.
        runBlock (*plugin, playHead);
        ASSERT_TRUE (allPostsDelivered (*plugin));
    }

    tick();

    // The table has 20 steps, 19 of them with a path. Two instances and one tempo thus give 39
    // messages.
    std::vector<juce::String> expected;

    for (const auto objectNumber : objectNumbers)
    {
        for (const auto& step : tickSteps)
        {
            if (step.path != nullptr)
                expected.push_back (pathFor (step, objectNumber));

            // The tempo follows the first instance's positions.
            if (objectNumber == objectNumbers[0] && step.parameterIndex == P::x2)
                expected.push_back ("/cm/plugin/tempo");
        }
    }

    std::vector<juce::String> sent;

    for (const auto& message : peer.collectSentSoFar())
        sent.push_back (message.path);

    // Compares length and order as well, so a missing, doubled or misplaced message fails here.
    EXPECT_EQ (sent, expected);
}

// The tempo belongs to the instance registered first, even with its OSC off, and passes to the
// next when that one is removed. With 100, 90 and 140 and the first leaving, 90 is sent.
TEST_F (LinkTest, TheTempoIsTheFirstRegisteredInstancesWhateverTheOtherHostsSay)
{
    struct Case
    {
        const char* what;
        // One tempo per instance in order of registration. The list below is read with the same
        // index and needs the same length.
        std::vector<double> tempi;
        std::vector<float> oscOn;
        // The index of the instance to remove before the tick, or -1 for none.
        int leaving;
        double sent;
    };
    const Case cases[] {
        // clang-format off
        { "the first of three",                 { 120.0, 90.0, 140.0 }, { 1.0f, 1.0f, 1.0f }, -1, 120.0 },
        { "the first even with its link off",   { 100.0, 90.0, 140.0 }, { 0.0f, 1.0f, 1.0f }, -1, 100.0 },
        { "the next one once the first left",   { 100.0, 90.0, 140.0 }, { 1.0f, 1.0f, 1.0f }, 0, 90.0 },
        { "the first when a later one left",    { 100.0, 90.0, 140.0 }, { 1.0f, 1.0f, 1.0f }, 1, 100.0 },
        // clang-format on
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Removes the instances of the case before, which leads to a new controller. The tempo
        // counts as new again, even where two cases in a row expect 100.
        plugins.clear();
        std::vector<std::unique_ptr<FixedTempo>> playHeads;

        for (std::size_t i = 0; i < c.tempi.size(); ++i)
        {
            auto& plugin = addPlugin();
            plugin.setParameterValue (ChangeSource::host, P::oscOn, c.oscOn[i]);
            playHeads.push_back (std::make_unique<FixedTempo> (c.tempi[i]));
            runBlock (plugin, *playHeads.back());
        }

        if (c.leaving >= 0)
        {
            plugins.erase (plugins.begin() + c.leaving);
            // Removed at the same index, so that playHeads[i] still belongs to plugins[i] in the
            // loop further down.
            playHeads.erase (playHeads.begin() + c.leaving);
        }

        for (auto& plugin : plugins)
            ASSERT_TRUE (allPostsDelivered (*plugin));

        peer.collectSentSoFar();
        tick();
        const auto tempo = peer.nextMessageTo ("/cm/plugin/tempo");
        ASSERT_TRUE (tempo.has_value()) << "a new controller sends the tempo at its first tick";
        EXPECT_NEAR (static_cast<double> (tempo->arguments[0]), c.sent, 1.0e-6);

        // The other hosts' tempi move nothing.
        for (std::size_t i = 1; i < plugins.size(); ++i)
        {
            // The loop starts at 1, since the first instance's tempo would rightly be sent. Here
            // 90 becomes 97 for another one and nothing may go out.
            playHeads[i]->bpm += 7.0;
            runBlock (*plugins[i], *playHeads[i]);
        }

        tick();
        EXPECT_FALSE (peer.receivedSoFar ("/cm/plugin/tempo"));
    }
}

//==============================================================================
// Once an instance's request is confirmed and nothing changes, the ticks pass
// over the instances. Whatever happens then must still be seen on the tick
// that would have seen it had every tick walked over every instance.
namespace
{
// Brings one instance to the state in which ticks pass over it. setTempo is public because the
// lambdas in quietCases call it from outside the class.
class QuietSession : public LinkTest
{
public:
    /** What the host's play head says on the audio thread, as it says it. */
    void setTempo (CPlugin& plugin, double bpm)
    {
        playHead.bpm = bpm;
        runBlock (plugin, playHead);
    }

protected:
    // First runs enough ticks for the repeated request to be done, then ticks on until a tempo
    // arrives. The loop makes at most one tick more than the idle limit and ends with a keep-alive
    // just sent, so the few ticks of a test lie well before the next one.
    void SetUp() override
    {
        LinkTest::SetUp();
        auto& plugin = addPlugin();
        runBlock (plugin, playHead);
        ASSERT_TRUE (allPostsDelivered (plugin));
        tick (repeatedRequestTicksAndMore);
        quiesce();

        // Right after a keep-alive, so that none goes out on the ticks that a
        // test looks at.
        for (int i = 0; i <= RendererLink::keepAliveIdleTicks && ! peer.receivedSoFar ("/cm/plugin/tempo"); ++i)
            tick();

        // Drops the keep-alive and whatever came with it, so that a test starts with an empty
        // peer.
        peer.collectSentSoFar();
    }

    CPlugin& instance() { return *plugins.front(); }

    // Starts at 120, so any other value given to setTempo is a change.
    FixedTempo playHead { 120.0 };
};

struct QuietCase
{
    const char* name;
    // Gets the session as well as the plugin, since the tempo comes from the session's play head
    // and not from a parameter. It has to finish its own waiting: the tick follows right after it.
    std::function<void (QuietSession&, CPlugin&)> change;
    const char* path;
};

void PrintTo (const QuietCase& c, std::ostream* os) { *os << c.name; }

// Kept apart from QuietSession, so that the tests below can use the same setup without a
// parameter.
class WhatHappensInAQuietSession : public QuietSession,
                                   public ::testing::WithParamInterface<QuietCase>
{
};

const QuietCase quietCases[] {
    { "aValueChange", [] (QuietSession&, CPlugin& plugin) {
         plugin.setParameterValue (ChangeSource::host, P::width, 1.5f);
         ASSERT_TRUE (allPostsDelivered (plugin));
     },
      "/cm/plugin/obj/render/width/1" },
    { "aNewObjectNumber", [] (QuietSession&, CPlugin& plugin) {
         plugin.setObjectNumber (ChangeSource::editor, 9);
         // The number change has to be delivered before the tick, or the request would come one
         // tick late and look like a change that was overlooked.
         ASSERT_TRUE (allPostsDelivered (plugin));
     },
      "/cm/plugin/obj/request/9" },
    // The audio thread writes the tempo and posts nothing.
    { "aNewTempo", [] (QuietSession& session, CPlugin& plugin) {
         // Needs no wait for posts. The tick has to notice the tempo by itself although the
         // instance has no change waiting.
         session.setTempo (plugin, 97.0);
     },
      "/cm/plugin/tempo" },
};
} // namespace

TEST_P (WhatHappensInAQuietSession, GoesOutOnTheNextTick)
{
    // Quiet ticks first: nothing goes out on them.
    tick (3);
    // Shows that the session is quiet, so the message seen below must come from the change and not
    // from the setup.
    EXPECT_TRUE (peer.collectSentSoFar().empty());

    GetParam().change (*this, instance());
    tick();

    EXPECT_TRUE (peer.receivedSoFar (GetParam().path));
}

INSTANTIATE_TEST_SUITE_P (QuietSession, WhatHappensInAQuietSession, ::testing::ValuesIn (quietCases),
                          [] (const auto& testCase) { return std::string (testCase.param.name); });

// The echo rule ends at the tick after the send even if that tick finds nothing to do. If a
// skipped instance kept its sent codes, the report of 0.5 would be mistaken for an echo and lost.
TEST_F (QuietSession, TheEchoOfASendIsIgnoredForOneTickOnly)
{
    // As the host's automation changes a value: no gesture, which would keep
    // the ticks walking for a while anyway.
    auto& plugin = instance();
    auto* width = plugin.getParameters()[P::width];
    ASSERT_NE (width, nullptr);
    // Picks a normalised value on the far side of the present one, so it is a change wherever the
    // width stands: 0.5 gives 0.75, and 0.6 gives 0.25.
    width->setValueNotifyingHost (width->getValue() > 0.5f ? 0.25f : 0.75f);
    ASSERT_TRUE (reachesController (plugin, C::width));
    tick();
    ASSERT_TRUE (peer.receivedSoFar ("/cm/plugin/obj/render/width/1"));

    // Nothing changes on the next tick; it still ends the echo rule.
    tick();
    deliverToPlugin ("/cm/plugin/obj/render/width/1", { { 'f', 0.5f } });

    EXPECT_FLOAT_EQ (plugin.getParameterValue (P::width), 0.5f);
}

// A report opens a gesture on its parameter, and idle ticks close it. The ticks must go on
// counting although nothing changes, or the host would see a gesture that never ends.
TEST_F (QuietSession, AGestureOfAReportClosesOnTheNinthTickAsEver)
{
    struct GestureEnds : juce::AudioProcessorParameter::Listener
    {
        void parameterValueChanged (int, float) override {}
        // Called for both the start and the end of a gesture; the starts are left uncounted.
        void parameterGestureChanged (int, bool starting) override { ends += starting ? 0 : 1; }
        int ends = 0;
    } host;

    auto& width = *instance().getParameters()[P::width];
    width.addListener (&host);
    deliverToPlugin ("/cm/plugin/obj/render/width/1", { { 'f', 0.5f } });

    // Stops one tick short of the limit, which shows that the gesture isn't closed early.
    tick (ParameterGesture::idleTicksToClose - 1);
    EXPECT_EQ (host.ends, 0);
    tick();
    // Exactly one end: the count would also reveal a gesture that was closed twice.
    EXPECT_EQ (host.ends, 1);
    // The parameter outlives this local listener and would keep a dangling pointer to it. The
    // checks above are EXPECTs, so a failure still reaches this line.
    width.removeListener (&host);
}
