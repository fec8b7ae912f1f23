#include "LinkTestFixture.h"
#include "OscMessageReport.h"

#include <juce_osc/juce_osc.h>

#include <cmath>
#include <limits>

using namespace cmachine;
using namespace cmachine::testing;

namespace
{
namespace P = ParameterIndex;
namespace C = ChangeCode;

// One message and the single parameter read after it. A row whose message must be ignored expects
// the starting value: "positionShort" sends only two of three coordinates, so x stays at 0.5. A
// finite value beyond the range is limited instead of ignored: a width of 1.0e9 ends as 2.0.
struct IncomingCase
{
    const char* name;
    const char* path;
    // The type tag counts as much as the value: an 'i' 0 switches the reverb off, while an 'f' 0.0
    // to the same address leaves it at 1.
    std::vector<SentArgument> arguments;
    // Only this parameter is checked, even when the message carries several values. "position"
    // reads y and so expects 0.2, the second of its three arguments.
    int parameterIndex;
    float expected; ///< the value of the parameter of object 2 (layer 3) afterwards
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// IncomingCase. Without it a failure would show the case as raw bytes.
void PrintTo (const IncomingCase& c, std::ostream* os) { *os << c.name; }

// Object 2 sits on layer 3; its width starts at 1, its reverb level at -84.
const IncomingCase incomingCases[] {
    // clang-format off
    { "position",            "/cm/plugin/obj/pos/xyz/2",          { { 'f', 0.1f }, { 'f', 0.2f }, { 'f', 0.3f } }, P::y, 0.2f },
    { "positionShort",       "/cm/plugin/obj/pos/xyz/2",          { { 'f', 0.1f }, { 'f', 0.2f } },                 P::x, 0.5f },
    { "positionNoNumber",    "/cm/plugin/obj/pos/xyz",            { { 'f', 0.1f }, { 'f', 0.2f }, { 'f', 0.3f } }, P::x, 0.5f },
    { "width",               "/cm/plugin/obj/render/width/2",     { { 'f', 1.25f } },                               P::width, 1.25f },
    { "widthByPrefix",       "/cm/plugin/obj/render/widthXY/2",   { { 'f', 1.75f } },                               P::width, 1.75f },
    { "widthNotAtStart",     "/x/cm/plugin/obj/render/width/2",   { { 'f', 1.75f } },                               P::width, 1.0f },
    { "widthAsInt",          "/cm/plugin/obj/render/width/2",     { { 'i', 1 } },                                   P::width, 1.0f },
    { "widthTooLarge",       "/cm/plugin/obj/render/width/2",     { { 'f', 1.0e9f } },                              P::width, 2.0f },
    { "reverbLevel",         "/cm/plugin/rev/obj/level/2",        { { 'f', -12.0f } },                              P::reverbLevel, -12.0f },
    { "reverbOn",            "/cm/plugin/rev/obj/on/2",           { { 'i', 0 } },                                   P::reverbOn, 0.0f },
    { "reverbOffAsFloat",    "/cm/plugin/rev/obj/on/2",           { { 'f', 0.0f } },                                P::reverbOn, 1.0f },
    { "curvePosition",       "/cm/plugin/obj/curve/pos/2",        { { 'f', 0.4f } },                                P::curvePosition, 0.4f },
    { "space",               "/cm/plugin/obj/space/2",            { { 'i', 4 } },                                   P::space, 4.0f },
    { "spaceBySubstring",    "/studio/cm/plugin/obj/space/2",     { { 'i', 3 } },                                   P::space, 3.0f },
    { "spaceBeyondTheList",  "/cm/plugin/obj/space/2",            { { 'i', 99 } },                                  P::space, 4.0f },
    { "pairOn",              "/cm/plugin/obj/pair/on/2",          { { 'i', 1 } },                                   P::pairOn, 1.0f },
    { "renderMode",          "/cm/plugin/obj/render/mode/2",      { { 'i', 2 } },                                   P::renderMode, 2.0f },
    { "spread",              "/cm/plugin/obj/pair/spread/2",      { { 'f', 1.5f } },                                P::spread, 1.5f },
    { "layerLevel",          "/cm/plugin/layer/3/obj/level/2",    { { 'f', -6.0f } },                               P::layerLevel, -6.0f },
    { "layerLevelOtherLayer","/cm/plugin/layer/2/obj/level/2",    { { 'f', -6.0f } },                               P::layerLevel, 0.0f },
    { "layerOn",             "/cm/plugin/layer/3/obj/on/2",       { { 'i', 0 } },                                   P::layerOn, 0.0f },
    { "layerOnOtherLayer",   "/cm/plugin/layer/4/obj/on/2",       { { 'i', 0 } },                                   P::layerOn, 1.0f },
    { "layerUnknownKind",    "/cm/plugin/layer/3/obj/mute/2",     { { 'i', 0 } },                                   P::layerOn, 1.0f },
    { "objectZero",          "/cm/plugin/obj/render/width/0",     { { 'f', 0.5f } },                                P::width, 1.0f },
    { "objectNegative",      "/cm/plugin/obj/render/width/-2",    { { 'f', 0.5f } },                                P::width, 1.0f },
    { "objectNotANumber",    "/cm/plugin/obj/render/width/abc",   { { 'f', 0.5f } },                                P::width, 1.0f },
    { "objectHuge",          "/cm/plugin/obj/render/width/99999999999999999999", { { 'f', 0.5f } },                 P::width, 1.0f },
    { "objectNumberTrailing","/cm/plugin/obj/render/width/2x",    { { 'f', 0.5f } },                                P::width, 0.5f },
    { "unknownAddress",      "/cm/plugin/obj/volume/2",           { { 'f', 0.5f } },                                P::width, 1.0f },
    { "stringArgument",      "/cm/plugin/obj/render/width/2",     { { 's', "1.5" } },                               P::width, 1.0f },
    { "positionAsInts",      "/cm/plugin/obj/pos/xyz/2",          { { 'i', 0 }, { 'i', 0 }, { 'i', 0 } },          P::x, 0.5f },
    { "positionOneInt",      "/cm/plugin/obj/pos/xyz/2",          { { 'f', 0.1f }, { 'i', 0 }, { 'f', 0.3f } },    P::x, 0.5f },
    { "reverbLevelAsString", "/cm/plugin/rev/obj/level/2",        { { 's', "x" } },                                 P::reverbLevel, -84.0f },
    // clang-format on
};

// Serves both the TEST_P below and the TEST_F tests. The latter have no parameter set, so they
// must not call GetParam().
class IncomingMessage : public LinkTest,
                        public ::testing::WithParamInterface<IncomingCase>
{
protected:
    // Returns the instance that the table's messages address. Its number comes from the order of
    // creation, which is why a change in how numbers are given out shows up here first.
    CPlugin& objectTwoOnLayerThree()
    {
        // This instance is there to take object number 1, so that the next one gets 2.
        addPlugin();
        auto& plugin = addPlugin();
        EXPECT_EQ (plugin.getObjectNumber(), 2);
        // Layer 3 lets a row tell a matching layer from a wrong one: a level for layer/3 is taken,
        // and one for layer/2 leaves the value at 0.
        plugin.setParameterValue (ChangeSource::host, P::layerNumber, 3.0f);
        // The changes made by this setup have to settle before a message arrives; otherwise they
        // could count as local changes that win over it.
        quiesce();
        return plugin;
    }
};
} // namespace

// Runs once for each table row: it first checks the effect of the message on the parameter, then
// that the plugin does not send the accepted value back.
TEST_P (IncomingMessage, MovesTheAddressedParameterAsTheRulesSay)
{
    const auto& c = GetParam();
    auto& plugin = objectTwoOnLayerThree();

    deliverToPlugin (c.path, c.arguments);
    EXPECT_NEAR (plugin.getParameterValue (c.parameterIndex), c.expected, 1.0e-5f) << c.path;

    // Nothing that came from the renderer goes back to it.
    ASSERT_TRUE (allPostsDelivered (plugin));
    // A value wrongly queued for the renderer would go out at this tick. The posts are awaited
    // first, so that such a value would already be in its slot.
    tick();

    // Tempo and object requests are let through because the plugin sends them without being told
    // to by the report; a message to another path here would be an echo.
    for (const auto& message : peer.collectSentSoFar())
        EXPECT_TRUE (message.path == "/cm/plugin/tempo" || message.path.startsWith ("/cm/plugin/obj/request/")) << message.path;
}

// The row names become test names, which GoogleTest restricts to letters, digits and underscores
// and requires to be unique within the suite. A new row needs a name that keeps to this.
INSTANTIATE_TEST_SUITE_P (Link, IncomingMessage, ::testing::ValuesIn (incomingCases),
                          [] (const auto& testCase) { return std::string (testCase.param.name); });

// The controller's slot feeds what the next tick sends, so a report that landed there would travel
// back to the renderer.
TEST_F (IncomingMessage, AReportReachesTheEditorButNotTheControllersSlot)
{
    auto& plugin = objectTwoOnLayerThree();

    deliverToPlugin ("/cm/plugin/obj/pos/xyz/2", { { 'f', 0.1f }, { 'f', 0.2f }, { 'f', 0.3f } });
    // This wait comes first. The two peeks after it do not wait, and the absence in the
    // controller's slot means something only once the change has been handed round.
    EXPECT_TRUE (reachesEditor (plugin, C::position1));
    EXPECT_TRUE (plugin.peekChange (ConsumerSlot::editorSecondary, C::position1));
    EXPECT_FALSE (plugin.peekChange (ConsumerSlot::controller, C::position1));
}

// Switching OSC off shuts out messages for the object but not the master ones, which belong to no
// single object.
TEST_F (IncomingMessage, MasterMessagesReachEveryInstanceEvenWithOscOff)
{
    auto& first = addPlugin();
    auto& second = addPlugin();
    second.setParameterValue (ChangeSource::host, P::oscOn, 0.0f);
    quiesce();

    deliverToPlugin ("/cm/plugin/master/on", { { 'i', 1 } });
    // The marker is itself a master level message, so this one is awaited directly.
    ASSERT_TRUE (peer.send ("/cm/plugin/master/level", { { 'f', -7.5f } }));
    // Waits on the instance with OSC off, as it is the one that might be left out.
    ASSERT_TRUE (waitUntil ([&] { return second.getParameterValue (P::masterLevel) == -7.5f; }));

    for (auto* plugin : { &first, &second })
    {
        EXPECT_FLOAT_EQ (plugin->getParameterValue (P::masterOn), 1.0f);
        EXPECT_FLOAT_EQ (plugin->getParameterValue (P::masterLevel), -7.5f);
    }
}

// The counterpart of the master case: the number matches and the value is valid, yet the width
// keeps its starting value of 1 because the instance has OSC off.
TEST_F (IncomingMessage, AnInstanceWithOscOffIgnoresObjectMessages)
{
    auto& plugin = objectTwoOnLayerThree();
    plugin.setParameterValue (ChangeSource::host, P::oscOn, 0.0f);
    quiesce();

    deliverToPlugin ("/cm/plugin/obj/render/width/2", { { 'f', 0.25f } });
    EXPECT_FLOAT_EQ (plugin.getParameterValue (P::width), 1.0f);
}

// A report is taken for an echo when its change code is among those sent at the last tick. The
// comparison is by code and not by value: 0.1 is dropped although 0.7 was sent.
TEST_F (IncomingMessage, TheEchoOfWhatWasJustSentIsIgnored)
{
    auto& plugin = objectTwoOnLayerThree();

    plugin.setParameterValue (ChangeSource::host, P::x, 0.7f);
    ASSERT_TRUE (reachesController (plugin, C::position1));
    tick();
    // Precondition of the next step: without the code in this set, the report would simply be
    // accepted.
    ASSERT_TRUE (plugin.getSentCodes().contains (C::position1));

    deliverToPlugin ("/cm/plugin/obj/pos/xyz/2", { { 'f', 0.1f }, { 'f', 0.2f }, { 'f', 0.3f } });
    EXPECT_NEAR (plugin.getParameterValue (P::x), 0.7f, 1.0e-6f) << "the echo of the tick's own message";

    // This tick has no position to send, so the code leaves the set and the same report now goes
    // through.
    tick();
    deliverToPlugin ("/cm/plugin/obj/pos/xyz/2", { { 'f', 0.1f }, { 'f', 0.2f }, { 'f', 0.3f } });
    EXPECT_NEAR (plugin.getParameterValue (P::x), 0.1f, 1.0e-6f) << "one tick later it is news";
}

// The report is dropped rather than merged. If it were applied, the tick would send 1.9 back and
// the user's 0.4 would be lost on both sides.
TEST_F (IncomingMessage, ALocalChangeWaitingToBeSentWinsAndGoesOutAtTheNextTick)
{
    auto& plugin = objectTwoOnLayerThree();

    plugin.setParameterValue (ChangeSource::editor, P::width, 0.4f);
    // Makes sure the change is in the controller's slot before the report arrives; the test after
    // this one covers the time before that.
    ASSERT_TRUE (reachesController (plugin, C::width));

    deliverToPlugin ("/cm/plugin/obj/render/width/2", { { 'f', 1.9f } });
    EXPECT_NEAR (plugin.getParameterValue (P::width), 0.4f, 1.0e-6f);

    tick();
    const auto message = peer.nextMessageTo ("/cm/plugin/obj/render/width/2");
    ASSERT_TRUE (message.has_value());
    EXPECT_NEAR (static_cast<double> (message->arguments[0]), 0.4, 1.0e-6);
}

TEST_F (IncomingMessage, ALocalChangeWinsFromTheMomentItIsMadeNotOnlyOnceDelivered)
{
    auto& plugin = objectTwoOnLayerThree();

    // The report is applied at once, before the board's delivery step can
    // have moved the host's change into the controller's slot.
    plugin.setParameterValue (ChangeSource::host, P::width, 0.4f);
    juce::OSCMessage report ("/cm/plugin/obj/render/width/2");
    report.addFloat32 (1.9f);
    CController::getInstanceWithoutCreating()->renderer().applyReport (reportOf (report));
    EXPECT_NEAR (plugin.getParameterValue (P::width), 0.4f, 1.0e-6f);

    // The change is delivered only now, after the report was turned down. The report must not have
    // cancelled it on the way, or the renderer would never learn of 0.4.
    ASSERT_TRUE (reachesController (plugin, C::width));
    tick();
    const auto message = peer.nextMessageTo ("/cm/plugin/obj/render/width/2");
    ASSERT_TRUE (message.has_value()) << "the change reaches the renderer";
    EXPECT_NEAR (static_cast<double> (message->arguments[0]), 0.4, 1.0e-6);
}

// An instance with pairing on also listens to the number after its own: object 3 takes positions
// for object 4 as its second position. So one message moves x, y, z of object 4 and x2, y2, z2 of
// object 3.
TEST_F (IncomingMessage, APositionForThePairObjectMovesThePartnerEvenWithOscOff)
{
    auto& partner = addPlugin();
    partner.setObjectNumber (ChangeSource::host, 3);
    partner.setParameterValue (ChangeSource::host, P::pairOn, 1.0f);
    partner.setParameterValue (ChangeSource::host, P::oscOn, 0.0f);
    auto& four = addPlugin();
    ASSERT_EQ (four.getObjectNumber(), 4);
    auto& bystander = addPlugin();
    // Number 5 is neither the addressed object nor the one before it, so its second position has
    // to stay at 0.5.
    bystander.setObjectNumber (ChangeSource::host, 5);
    quiesce();

    deliverToPlugin ("/cm/plugin/obj/pos/xyz/4", { { 'f', 0.1f }, { 'f', 0.2f }, { 'f', 0.3f } });

    EXPECT_NEAR (partner.getParameterValue (P::x2), 0.1f, 1.0e-6f);
    EXPECT_NEAR (partner.getParameterValue (P::z2), 0.3f, 1.0e-6f);
    EXPECT_NEAR (four.getParameterValue (P::y), 0.2f, 1.0e-6f) << "object 4 takes it as its own position";
    EXPECT_NEAR (bystander.getParameterValue (P::x2), 0.5f, 1.0e-6f);

    partner.setParameterValue (ChangeSource::host, P::pairOn, 0.0f);
    // The new values differ from the first ones, so a partner that still listened would show 0.9
    // instead of 0.1.
    deliverToPlugin ("/cm/plugin/obj/pos/xyz/4", { { 'f', 0.9f }, { 'f', 0.9f }, { 'f', 0.9f } });
    EXPECT_NEAR (partner.getParameterValue (P::x2), 0.1f, 1.0e-6f) << "pair off: no partner path";
}

// Numbers need not be unique. A report goes to each instance that carries the number, not just to
// the first match.
TEST_F (IncomingMessage, TwoInstancesWithTheSameNumberBothTakeTheValue)
{
    auto& first = addPlugin();
    auto& second = addPlugin();
    second.setObjectNumber (ChangeSource::host, 1);
    quiesce();

    deliverToPlugin ("/cm/plugin/obj/pair/spread/1", { { 'f', 0.25f } });
    EXPECT_NEAR (first.getParameterValue (P::spread), 0.25f, 1.0e-6f);
    EXPECT_NEAR (second.getParameterValue (P::spread), 0.25f, 1.0e-6f);
}

TEST_F (IncomingMessage, BundlesAreIgnoredWithEverythingInThem)
{
    auto& plugin = objectTwoOnLayerThree();

    // Both messages would be accepted if sent on their own, one for the object and one for the
    // master, so only the bundle around them can be the reason they have no effect.
    ASSERT_TRUE (peer.sendBundle ({ { "/cm/plugin/obj/render/width/2", { { 'f', 0.3f } } },
                                    { "/cm/plugin/master/on", { { 'i', 1 } } } }));
    // A message that should do nothing leaves nothing to wait for. The marker sent after it shows
    // that the receiver has got past it.
    awaitMarker();
    EXPECT_FLOAT_EQ (plugin.getParameterValue (P::width), 1.0f);
    EXPECT_FLOAT_EQ (plugin.getParameterValue (P::masterOn), 0.0f);
}

namespace
{
// Copies the bytes instead of converting the value, so a NaN or an infinity reaches the encoder
// bit for bit.
std::uint32_t floatBits (float value)
{
    std::uint32_t bits;
    std::memcpy (&bits, &value, sizeof (bits));
    return bits;
}
} // namespace

// The broken datagrams go out together, followed by one marker. That the marker still arrives
// shows that none of them stopped the receiver.
TEST_F (IncomingMessage, MalformedDatagramsAndNonFiniteValuesChangeNothing)
{
    auto& plugin = objectTwoOnLayerThree();
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    const auto infinity = std::numeric_limits<float>::infinity();

    const juce::MemoryBlock datagrams[] {
        // The text is 22 bytes without its terminating zero, which is no multiple of four as OSC
        // requires. The next entry has a valid size but an address without a terminator. The
        // ",fff" entry announces 12 bytes of arguments and carries 4.
        juce::MemoryBlock ("this is not OSC at all", 22),
        juce::MemoryBlock ("/cm/", 4),
        RendererPeer::encode ("/cm/plugin/obj/render/width/2", ",f", {}),                     // argument missing
        RendererPeer::encode ("/cm/plugin/obj/render/width/2", ",fff", { floatBits (0.3f) }), // truncated
        RendererPeer::encode ("/cm/plugin/obj/render/width/2", ",f", { floatBits (nan) }),
        RendererPeer::encode ("/cm/plugin/obj/pos/xyz/2", ",fff", { floatBits (nan), floatBits (nan), floatBits (nan) }),
        RendererPeer::encode ("/cm/plugin/obj/render/width/2", "", {}), // no arguments at all
        juce::MemoryBlock (9000, true),                                 // oversized zeros
    };

    for (const auto& datagram : datagrams)
        ASSERT_TRUE (peer.sendRaw (datagram));

    awaitMarker();
    EXPECT_FLOAT_EQ (plugin.getParameterValue (P::width), 1.0f);
    EXPECT_FLOAT_EQ (plugin.getParameterValue (P::x), 0.5f);

    // Infinity is not treated like a merely large number. Limiting it to the range would move the
    // width to its lower end, so the unchanged 1.0 shows that it was dropped.
    ASSERT_TRUE (peer.sendRaw (RendererPeer::encode ("/cm/plugin/obj/render/width/2", ",f", { floatBits (-infinity) })));
    awaitMarker();
    EXPECT_FLOAT_EQ (plugin.getParameterValue (P::width), 1.0f) << "an infinite value is no width";

    // Looks at the normalised value of the whole parameter list. A NaN fails both comparisons, so
    // one that slipped in anywhere would be caught.
    for (int index = 0; index < ParameterIndex::count; ++index)
    {
        const auto* parameter = plugin.getParameters()[index];
        EXPECT_TRUE (parameter->getValue() >= 0.0f && parameter->getValue() <= 1.0f) << index;
    }
}

// The link state is posted on a change between silent and alive, not for each message. The test
// takes the posted change out of the slot after each step, so that a later peek can only see a new
// one.
TEST_F (IncomingMessage, AnObjectMessageBringsALinkBackToLifeOnce)
{
    auto& plugin = objectTwoOnLayerThree();
    ASSERT_FALSE (controller().isLinkAlive());

    deliverToPlugin ("/cm/plugin/obj/curve/pos/2", { { 'f', 0.2f } });
    EXPECT_TRUE (controller().isLinkAlive());
    EXPECT_TRUE (reachesEditor (plugin, C::linkState));
    plugin.takeChange (ConsumerSlot::editor, C::linkState);

    deliverToPlugin ("/cm/plugin/obj/curve/pos/2", { { 'f', 0.3f } });
    ASSERT_TRUE (allPostsDelivered (plugin));
    EXPECT_FALSE (plugin.peekChange (ConsumerSlot::editor, C::linkState)) << "still alive: nothing new";

    // 100 silent ticks (5 s) end the link once.
    tick (99);
    ASSERT_TRUE (allPostsDelivered (plugin));
    EXPECT_FALSE (plugin.peekChange (ConsumerSlot::editor, C::linkState));
    // The hundredth silent tick. After 99 the link still counted as alive, so the limit is exact
    // and not approximate.
    tick();
    EXPECT_TRUE (reachesEditor (plugin, C::linkState));
    EXPECT_FALSE (controller().isLinkAlive());
    plugin.takeChange (ConsumerSlot::editor, C::linkState);

    tick (20);
    ASSERT_TRUE (allPostsDelivered (plugin));
    EXPECT_FALSE (plugin.peekChange (ConsumerSlot::editor, C::linkState)) << "posted once, not again while silent";

    deliverToPlugin ("/cm/plugin/obj/curve/pos/2", { { 'f', 0.4f } });
    EXPECT_TRUE (reachesEditor (plugin, C::linkState));
}

// An address that is not understood, or an object number of 0, does not prove that a renderer is
// talking. The link starts out silent, so one wrongly counted message would show.
TEST_F (IncomingMessage, MessagesThatAddressNoObjectAreNoSignOfLife)
{
    objectTwoOnLayerThree();

    deliverToPlugin ("/cm/plugin/obj/render/width/0", { { 'f', 0.2f } });
    deliverToPlugin ("/cm/plugin/layer/3/obj/mute/2", { { 'f', 0.2f } });
    deliverToPlugin ("/cm/plugin/obj/volume/2", { { 'f', 0.2f } });
    EXPECT_FALSE (controller().isLinkAlive());

    // Number 77 is well formed but no instance here has it. Life is judged by the message, not by
    // whether somebody takes its value.
    deliverToPlugin ("/cm/plugin/obj/render/width/77", { { 'f', 0.2f } });
    EXPECT_TRUE (controller().isLinkAlive()) << "an unknown object number still shows the renderer is there";
}
