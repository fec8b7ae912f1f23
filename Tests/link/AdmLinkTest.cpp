/*
 * Drives plug-in instances and a liblo peer on the ADM-OSC ports against each other and checks
 * both directions: what a tick sends after local changes or queries, and what received messages do
 * to parameters, status counters and later sends. Outgoing checks change a parameter, wait until
 * the change has reached the controller, then tick and compare the peer's messages as text lines.
 * Incoming checks send a datagram followed by one to a marker instance, whose changed width shows
 * that everything before it has been handled. The fixture holds the peer and the marker's state;
 * most tests first switch ADM-OSC on and discard the initial full send, so that what is left to
 * compare comes from the step under test.
 */
#include "CallingBackHost.h"
#include "LinkTestFixture.h"
#include "TrackNames.h"

#include "link/AdmMapping.h"
#include "link/AdmSettings.h"
#include "link/OscPacketReader.h"
#include "transport/OscBundleWriter.h"

#include <cmath>

using namespace cmachine;
using namespace cmachine::testing;

namespace
{
namespace P = ParameterIndex;
namespace C = ChangeCode;

// Taken from the defaults of AdmSettings, so the peer meets the link without any test having to
// set ports.
constexpr int admTargetPort = AdmSettings::defaultTargetPort;
constexpr int admListenPort = AdmSettings::defaultListenPort;

/** A message as one line: path, type tags and arguments, numbers to four decimals. */
std::string describe (const ReceivedMessage& message)
{
    auto text = message.path + " " + message.types;

    for (const auto& argument : message.arguments)
    {
        // Quotes keep a string argument apart from a number that reads the same. Numbers are
        // rounded to absorb float noise: 0.49999 becomes 5000 / 10000 = 0.5. Adding 0.0 turns a
        // negative zero into a plain one, so a tiny negative value reads "0" and not "-0".
        if (argument.isString())
            text << " \"" << argument.toString() << "\"";
        else
            text << " " << juce::String (std::round (static_cast<double> (argument) * 1.0e4) / 1.0e4 + 0.0);
    }

    return text.toStdString();
}

// Keeps the order of the messages, so comparing two lists also checks the order in which they were
// sent.
std::vector<std::string> describeAll (const std::vector<ReceivedMessage>& messages)
{
    std::vector<std::string> lines;

    for (const auto& message : messages)
        lines.push_back (describe (message));

    return lines;
}

/** The plug-in instances and the renderer's peer of the link tests, with a
    second liblo peer in the place of an ADM-OSC renderer or controller: it
    listens on the ADM-OSC target port and sends to the listen port. */
class AdmTraffic : public LinkTest
{
protected:
    // The peer is a member and so exists before this runs. A fatal failure here makes the test
    // framework skip the test body, which could only time out without a peer.
    void SetUp() override
    {
        LinkTest::SetUp();
        ASSERT_TRUE (admPeer.isReady()) << "the ADM-OSC peer did not start";
    }

    // Ports and bundling stay at their defaults; tests that need others change the returned copy
    // before they apply it.
    static AdmSettings admOn (const juce::String& target = "127.0.0.1")
    {
        AdmSettings settings;
        settings.enabled = true;
        settings.targetAddress = target;
        return settings;
    }

    /** Switches ADM-OSC on, lets the first tick send everything, and drops what both peers got. */
    void switchAdmOn()
    {
        // Clearing the record last matters: the first send carries every value of every instance
        // and would otherwise turn up in the next comparison.
        ASSERT_TRUE (controller().setAdmSettings (admOn()));
        quiesce();
        admPeer.collectSentSoFar();
    }

    /** An instance after the others whose width shows that what the ADM-OSC
        peer sent before has been applied: the peer's datagrams arrive in order
        and are applied in one pass. */
    void addMarker()
    {
        // Call it after adding the instances under test, so that they get the first object
        // numbers. Where a test switches ADM-OSC on afterwards, the marker's own first values are
        // discarded along with the others.
        marker = &addPlugin();
    }

    // On return the message has been applied or turned down, so a test can check at once that a
    // parameter moved, or that it did not. Needs addMarker() first.
    void deliverFromAdmPeer (const juce::String& path, const std::vector<SentArgument>& arguments)
    {
        ASSERT_TRUE (admPeer.send (path, arguments));
        awaitAdmMarker();
    }

    void awaitAdmMarker()
    {
        ASSERT_NE (marker, nullptr);
        // Alternates between two values so that the wait below cannot be satisfied by the width an
        // earlier call left behind. The first call sends 0.75, which gives a parameter value of
        // 1.5; neither that nor the 0.5 of the next call equals the starting width of 1.
        markerWidth = markerWidth == 0.25f ? 0.75f : 0.25f;
        // The number is read afresh on each call because a test may have renumbered the marker.
        const auto path = "/adm/obj/" + juce::String (marker->getObjectNumber()) + "/w";
        ASSERT_TRUE (admPeer.send (path, { { 'f', markerWidth } }));
        // The width parameter spans 0 to 2 where ADM-OSC spans 0 to 1, hence the factor of two.
        ASSERT_TRUE (waitUntil ([this] { return std::abs (marker->getParameterValue (P::width) - 2.0f * markerWidth) < 0.001f; }))
            << "the marker never arrived";
    }

    /** What reached the ADM-OSC peer from the plug-in since the last look, the marker's echo left out. */
    std::vector<std::string> sentToAdmPeer()
    {
        // Each look takes out what it returns, so a bare call serves to clear the record before
        // the next step.
        return describeAll (admPeer.collectSentSoFar());
    }

    // The peer's ports mirror the link's: it receives on the link's target port and sends to the
    // link's listen port.
    RendererPeer admPeer { admTargetPort, admListenPort };
    // Refers to an instance without owning it; null until addMarker() is called.
    CPlugin* marker = nullptr;
    // The width last sent to the marker, on the ADM-OSC scale of 0 to 1.
    float markerWidth = 0.25f;
};

//==============================================================================
TEST_F (AdmTraffic, IsOffByDefaultSendingNothingAndListeningNowhere)
{
    auto& plugin = addPlugin();
    quiesce();

    plugin.setParameterValue (ChangeSource::host, P::x, 0.9f);
    // Without this wait the tick could run before the controller knows of the change, and silence
    // at the ADM-OSC peer would prove nothing.
    ASSERT_TRUE (reachesController (plugin, C::position1));
    tick();

    EXPECT_TRUE (peer.receivedSoFar ("/cm/plugin/obj/pos/xyz/1")) << "the renderer's link works as ever";
    EXPECT_TRUE (sentToAdmPeer().empty());
    EXPECT_FALSE (controller().getAdmStatus().sending);

    juce::DatagramSocket listener;
    EXPECT_TRUE (listener.bindToPort (admListenPort)) << "nothing holds the listen port";
}

// The first send goes instance by instance: position, the partner's position if the pair is on,
// gain, mute, width, then the name if the track has one. The second instance is object 2, so its
// partner reports as object 3.
TEST_F (AdmTraffic, SwitchedOnItSendsEachObjectOnceThenOnlyWhatChangedOncePerTick)
{
    auto& first = addPlugin();
    auto& second = addPlugin();
    second.updateTrackProperties (trackNamed ("Vocals"));
    second.setParameterValue (ChangeSource::host, P::pairOn, 1.0f);
    first.setParameterValue (ChangeSource::host, P::coordinate, 1.0f);
    first.setParameterValue (ChangeSource::host, P::x, 0.0f);
    quiesce();

    ASSERT_TRUE (controller().setAdmSettings (admOn()));
    tick();
    // The first instance is in spherical mode with x at 0, fully left, which is azimuth 90 at
    // distance 1. It has no name line because its track was never named, and no partner line
    // because its pair is off.
    EXPECT_EQ (sentToAdmPeer(), (std::vector<std::string> { "/adm/obj/1/aed fff 90 0 1", "/adm/obj/1/gain f 1", "/adm/obj/1/mute i 0", "/adm/obj/1/w f 0.5", "/adm/obj/2/xyz fff 0 0 0", "/adm/obj/3/xyz fff 0 0 0", "/adm/obj/2/gain f 1", "/adm/obj/2/mute i 0", "/adm/obj/2/w f 0.5", "/adm/obj/2/name s \"Vocals\"" }));

    tick();
    EXPECT_TRUE (sentToAdmPeer().empty()) << "nothing changed";

    // Five changes before one tick must leave as one message with the last value: 1.5 on the
    // parameter's scale is 0.75 in ADM-OSC.
    for (const auto width : { 0.2f, 0.4f, 0.6f, 0.8f, 1.5f })
        first.setParameterValue (ChangeSource::host, P::width, width);

    ASSERT_TRUE (reachesController (first, C::width));
    tick();
    EXPECT_EQ (sentToAdmPeer(), (std::vector<std::string> { "/adm/obj/1/w f 0.75" }));
}

// The peer unpacks bundles, so the expected lines read just like those of single messages. With
// the pair off and x at 0, the first object starts with a cartesian -1.
TEST_F (AdmTraffic, BundlingSendsTheSameMessagesInTheSameOrder)
{
    auto& first = addPlugin();
    auto& second = addPlugin();
    second.updateTrackProperties (trackNamed ("Vocals"));
    first.setParameterValue (ChangeSource::host, P::x, 0.0f);
    quiesce();

    auto bundled = admOn();
    bundled.bundling = true;
    ASSERT_TRUE (controller().setAdmSettings (bundled));
    tick();
    EXPECT_EQ (sentToAdmPeer(), (std::vector<std::string> { "/adm/obj/1/xyz fff -1 0 0", "/adm/obj/1/gain f 1", "/adm/obj/1/mute i 0", "/adm/obj/1/w f 0.5", "/adm/obj/2/xyz fff 0 0 0", "/adm/obj/2/gain f 1", "/adm/obj/2/mute i 0", "/adm/obj/2/w f 0.5", "/adm/obj/2/name s \"Vocals\"" }));

    // Answers go in the tick's bundle too.
    addMarker();
    // The marker is new to the link, so this tick sends its first values. They are cleared away
    // here to leave only the answers for the comparison below.
    tick();
    sentToAdmPeer();
    // A message without arguments is a query. The star matches the marker too, which is object 3
    // here, so three answers are expected.
    ASSERT_TRUE (admPeer.send ("/adm/obj/*/gain", {}));
    awaitAdmMarker();
    tick();
    EXPECT_EQ (sentToAdmPeer(), (std::vector<std::string> { "/adm/obj/1/gain f 1", "/adm/obj/2/gain f 1", "/adm/obj/3/gain f 1" }));
}

// Each datagram a bundle of one network packet at most, and full: the next
// message would not have fitted.
TEST_F (AdmTraffic, BundlesFillOneNetworkPacketEach)
{
    // Enough for more than one bundle: 24 instances with four messages each make 96 messages,
    // about 3 KB once paths are padded and each message has its length word.
    constexpr int instances = 24;
    // A port apart from the peer's, for a plain socket: the peer hands out messages, while this
    // test needs the datagrams themselves to see where each one ends.
    constexpr int rawPort = admTargetPort + 20;

    for (int index = 0; index < instances; ++index)
        addPlugin();

    quiesce();
    juce::DatagramSocket target (false);
    // Bound before the settings apply, so that the datagrams of the first tick wait in the socket
    // until the loop below reads them.
    ASSERT_TRUE (target.bindToPort (rawPort, "127.0.0.1"));

    auto bundled = admOn();
    bundled.bundling = true;
    bundled.targetPort = rawPort;
    ASSERT_TRUE (controller().setAdmSettings (bundled));
    tick();

    std::vector<std::vector<std::uint8_t>> datagrams;
    // Larger than any UDP datagram can be, so no read cuts one short and falsifies its size.
    std::vector<std::uint8_t> buffer (65536);

    // The number of datagrams is not known beforehand: half a second without a new one ends the
    // loop.
    while (target.waitUntilReady (true, 500) > 0)
    {
        const auto size = target.read (buffer.data(), static_cast<int> (buffer.size()), false);
        ASSERT_GT (size, 0);
        datagrams.emplace_back (buffer.begin(), buffer.begin() + size);
    }

    OscPacketReader::Messages messages;
    int messageCount = 0;
    // With a single datagram the check for fullness below would have no pair to compare and would
    // pass without testing anything.
    ASSERT_GT (datagrams.size(), 1u);

    for (std::size_t index = 0; index < datagrams.size(); ++index)
    {
        const auto& datagram = datagrams[index];
        EXPECT_TRUE (OscPacketReader::isBundle (datagram.data(), datagram.size())) << index;
        EXPECT_LE (datagram.size(), OscBundleWriter::largestBundle) << index;
        ASSERT_TRUE (OscPacketReader::split (datagram.data(), datagram.size(), messages)) << index;
        messageCount += messages.count;

        if (index + 1 < datagrams.size())
        {
            // A bundle was full if the first message of the next one would have taken it over the
            // limit. The 4 is the length word in front of each message in a bundle, so a message
            // of 28 bytes needs 32. The last bundle has no successor and may be short.
            OscPacketReader::Messages next;
            ASSERT_TRUE (OscPacketReader::split (datagrams[index + 1].data(), datagrams[index + 1].size(), next));
            EXPECT_GT (datagram.size() + 4 + next.spans[0].size, OscBundleWriter::largestBundle) << "bundle " << index << " had room";
        }
    }

    // The tracks are unnamed, so no name messages add to the count of 24 * 4 = 96.
    EXPECT_EQ (messageCount, instances * 4) << "position, gain, mute and width of each";
}

// One row of the outgoing tests: what to change on object 4 and the exact lines that a single tick
// must then send.
struct SentCase
{
    const char* name;
    std::vector<std::pair<int, float>> changes; ///< parameter index, value
    // Null leaves the track untouched. Otherwise UTF-8 text, pointing in two rows into the strings
    // below, which must therefore be defined before the table.
    const char* trackName;
    std::vector<std::string> sent;
};

// Found by the test framework through the type's namespace; without it a failing row would be
// printed as raw bytes.
void PrintTo (const SentCase& c, std::ostream* os) { *os << c.name; }

// As many characters as ADM-OSC allows in a name, each of two bytes in UTF-8.
const std::string name128 = juce::String::repeatedString (juce::String::fromUTF8 ("\xc3\xa9"), 127).toStdString() + "x";
// Two characters over the limit: name128 is 127 two-byte characters and an x, so 128 characters in
// 255 bytes, and this one has 130 in 258. Expecting name128 back shows that the cut counts
// characters and not bytes.
const std::string name130 = name128 + "\xc3\xa9x";

// Object 4, at the centre, 0 dB, layer on, width 1, cartesian, pair off.
const SentCase sentCases[] {
    // clang-format off
    { "positionRight",       { { P::x, 1.0f } },                       nullptr, { "/adm/obj/4/xyz fff 1 0 0" } },
    { "positionFrontAbove",  { { P::y, 1.0f }, { P::z, 0.75f } },      nullptr, { "/adm/obj/4/xyz fff 0 1 0.5" } },
    { "sphericalLeft",       { { P::coordinate, 1.0f }, { P::x, 0.0f } }, nullptr, { "/adm/obj/4/aed fff 90 0 1" } },
    { "sphericalCornerIsLimitedToDistanceOne",
                             { { P::coordinate, 1.0f }, { P::x, 1.0f }, { P::y, 1.0f }, { P::z, 1.0f } }, nullptr,
                             { "/adm/obj/4/aed fff -45 35.2644 1" } },
    { "switchingToSphericalSendsTheSamePlaceAgain",
                             { { P::coordinate, 1.0f } },              nullptr, { "/adm/obj/4/aed fff 0 0 0" } },
    { "layerLevel",          { { P::layerLevel, -6.0206f } },          nullptr, { "/adm/obj/4/gain f 0.5" } },
    { "layerLevelLowest",    { { P::layerLevel, -84.0f } },            nullptr, { "/adm/obj/4/gain f 0.0001" } },
    { "layerOff",            { { P::layerOn, 0.0f } },                 nullptr, { "/adm/obj/4/mute i 1" } },
    { "width",               { { P::width, 1.5f } },                   nullptr, { "/adm/obj/4/w f 0.75" } },
    { "partnerPositionWhileThePairIsOff",
                             { { P::x2, 1.0f } },                      nullptr, { "/adm/obj/5/xyz fff 1 0 0" } },
    { "trackName",           {},                                       "Lead vocal", { "/adm/obj/4/name s \"Lead vocal\"" } },
    { "trackNameOf128Characters", {},                                  name128.c_str(), { "/adm/obj/4/name s \"" + name128 + "\"" } },
    { "trackNameCutAfter128Characters",
                             {},                                       name130.c_str(), { "/adm/obj/4/name s \"" + name128 + "\"" } },
    // clang-format on
};

class AdmSent : public AdmTraffic,
                public ::testing::WithParamInterface<SentCase>
{};

// Worked values from the table: -6.0206 dB is a gain of 10^(-6.0206 / 20) = 0.5, and the lowest
// level of -84 dB is about 0.00006, which describe() rounds to 0.0001. A z of 0.75 becomes 2 *
// 0.75 - 1 = 0.5. The corner (1, 1, 1) lies at distance 1.73, which is limited to 1 while its
// direction of -45 and 35.2644 degrees is kept.
TEST_P (AdmSent, EachChangeGoesOutInItsAdmForm)
{
    const auto& c = GetParam();
    auto& plugin = addPlugin();
    // Numbered before ADM-OSC is switched on, so that the values sent for the new number are
    // discarded with the first send. The partner becomes object 5.
    plugin.setObjectNumber (ChangeSource::host, 4);
    switchAdmOn();

    for (const auto& [index, value] : c.changes)
        plugin.setParameterValue (ChangeSource::host, index, value);

    if (c.trackName != nullptr)
        plugin.updateTrackProperties (trackNamed (juce::String::fromUTF8 (c.trackName)));

    // The rows change different things, some of them several at once, so this waits for all posts
    // of the instance and not for one change code. A tick in between could split or miss them.
    ASSERT_TRUE (allPostsDelivered (plugin));
    tick();
    EXPECT_EQ (sentToAdmPeer(), c.sent);
}

// The row's name becomes part of the test's name, so it must be unique in its table and made of
// letters and digits.
INSTANTIATE_TEST_SUITE_P (Link, AdmSent, ::testing::ValuesIn (sentCases),
                          [] (const auto& testCase) { return std::string (testCase.param.name); });

//==============================================================================
struct HeardCase
{
    const char* name;
    const char* path; ///< for object 1
    std::vector<SentArgument> arguments;
    // Values on the parameter's own scale, not that of ADM-OSC. A row may also list a parameter
    // that has to stay where it was.
    std::vector<std::pair<int, float>> expected; ///< parameter index, value afterwards
};

void PrintTo (const HeardCase& c, std::ostream* os) { *os << c.name; }

// Object 1 starts at the centre, 0 dB, layer on, width 1.
const HeardCase heardCases[] {
    // clang-format off
    { "xyz",              "/adm/obj/1/xyz",  { { 'f', 1.0f }, { 'f', -1.0f }, { 'f', 0.0f } },   { { P::x, 1.0f }, { P::y, 0.0f }, { P::z, 0.5f } } },
    { "aedLeft",          "/adm/obj/1/aed",  { { 'f', 90.0f }, { 'f', 0.0f }, { 'f', 1.0f } },   { { P::x, 0.0f }, { P::y, 0.5f }, { P::z, 0.5f } } },
    { "aedBackBelow",     "/adm/obj/1/aed",  { { 'f', 180.0f }, { 'f', -90.0f }, { 'f', 0.5f } }, { { P::x, 0.5f }, { P::y, 0.5f }, { P::z, 0.25f } } },
    { "xAlone",           "/adm/obj/1/x",    { { 'f', 0.5f } },                                   { { P::x, 0.75f }, { P::y, 0.5f }, { P::z, 0.5f } } },
    { "distanceFromTheCentreLooksAhead", "/adm/obj/1/dist", { { 'f', 1.0f } },                   { { P::x, 0.5f }, { P::y, 1.0f }, { P::z, 0.5f } } },
    { "gain",             "/adm/obj/1/gain", { { 'f', 0.5f } },                                   { { P::layerLevel, -6.02f } } },
    { "gainOfSilence",    "/adm/obj/1/gain", { { 'f', 0.0f } },                                   { { P::layerLevel, -84.0f } } },
    { "mute",             "/adm/obj/1/mute", { { 'i', 1 } },                                      { { P::layerOn, 0.0f } } },
    { "width",            "/adm/obj/1/w",    { { 'f', 0.25f } },                                  { { P::width, 0.5f } } },
    { "widthOutOfRange",  "/adm/obj/1/w",    { { 'f', 1.5f } },                                   { { P::width, 2.0f } } },
    { "otherObject",      "/adm/obj/7/w",    { { 'f', 0.25f } },                                  { { P::width, 1.0f } } },
    // clang-format on
};

class AdmHeard : public AdmTraffic,
                 public ::testing::WithParamInterface<HeardCase>
{};

TEST_P (AdmHeard, MovesTheParametersAndSendsNothingBack)
{
    const auto& c = GetParam();
    auto& plugin = addPlugin();
    // Added before the switch, so the marker's first values do not show up as something sent back.
    addMarker();
    switchAdmOn();

    deliverFromAdmPeer (c.path, c.arguments);

    // The tolerance covers the rounding of the table, such as -6.02 for -6.0206 dB, and the steps
    // in which parameters move.
    for (const auto& [index, value] : c.expected)
        EXPECT_NEAR (plugin.getParameterValue (index), value, 0.01f) << index;

    // Written on behalf of the link: neither the renderer nor the ADM-OSC peer hears it back.
    tick();
    // The marker's width came in over ADM-OSC too, so an echo from either instance would fail
    // this.
    EXPECT_TRUE (sentToAdmPeer().empty());
    EXPECT_FALSE (peer.receivedSoFar ("/cm/plugin/obj/pos/xyz/1"));
}

INSTANTIATE_TEST_SUITE_P (Link, AdmHeard, ::testing::ValuesIn (heardCases),
                          [] (const auto& testCase) { return std::string (testCase.param.name); });

//==============================================================================
// What a controller that speaks ADM-OSC by the book sends, through liblo: the
// receiver's side of the standard. Three objects, 1 to 3, at the centre, 0 dB,
// layer on, width 1; the marker is object 100.
struct Expected
{
    // Also the index into the test's list of instances, so it is one below the object number in
    // the paths.
    int instance; ///< 0 to 2: objects 1 to 3
    int parameter;
    float value;
};

// How far the status counters must advance during one case. An empty initialiser expects no
// message to be dropped, clamped or left unused.
struct Counts
{
    // Counted per message, not per value: a position with two coordinates out of range adds one to
    // clamped.
    std::uint64_t dropped = 0, clamped = 0, notUsed = 0;
};

struct ConformanceCase
{
    const char* name;
    juce::Array<juce::var> packets; ///< each one datagram
    std::vector<Expected> expected;
    Counts counts;
    std::vector<std::string> answers; ///< what the next tick sends to the target
};

void PrintTo (const ConformanceCase& c, std::ostream* os) { *os << c.name; }

// Only describes the message and sends nothing, so the result can stand as a packet of its own or
// be nested in a bundle.
juce::var message (const juce::String& path, const std::vector<SentArgument>& arguments)
{
    return RendererPeer::describeMessage (path, arguments);
}

juce::var bundle (const juce::Array<juce::var>& elements)
{
    return RendererPeer::describeBundle (elements);
}

// In the first case a gain of 8 is about 18 dB and ends at the maximum of 12, and an elevation of
// 95 is limited to 90, so object 3 lands straight above the centre with z at 1. In the query case
// object 2 is asked for its gain twice and answers once, and the answers come by object with
// position before gain, whatever the order of asking. The star also reaches the marker, object
// 100.
const ConformanceCase conformanceCases[] {
    // clang-format off
    { "outOfRangeValuesAreClamped",
      { message ("/adm/obj/1/xyz", { { 'f', 3.0f }, { 'f', -2.0f }, { 'f', 0.5f } }),
        message ("/adm/obj/2/gain", { { 'f', 8.0f } }),
        message ("/adm/obj/3/aed", { { 'f', 200.0f }, { 'f', 95.0f }, { 'f', 3.0f } }) },
      { { 0, P::x, 1.0f }, { 0, P::y, 0.0f }, { 0, P::z, 0.75f }, { 1, P::layerLevel, 12.0f },
        { 2, P::x, 0.5f }, { 2, P::y, 0.5f }, { 2, P::z, 1.0f } },
      { 0, 3, 0 }, {} },
    { "aBundleOfThreeObjects",
      { bundle ({ message ("/adm/obj/1/xyz", { { 'f', 1.0f }, { 'f', 0.0f }, { 'f', 0.0f } }),
                  message ("/adm/obj/2/gain", { { 'f', 0.5f } }),
                  message ("/adm/obj/3/mute", { { 'i', 1 } }) }) },
      { { 0, P::x, 1.0f }, { 1, P::layerLevel, -6.02f }, { 2, P::layerOn, 0.0f } },
      {}, {} },
    { "aNestedBundle",
      { bundle ({ message ("/adm/obj/1/x", { { 'f', -1.0f } }),
                  bundle ({ message ("/adm/obj/2/y", { { 'f', 1.0f } }),
                            bundle ({ message ("/adm/obj/3/w", { { 'f', 0.25f } }) }) }) }) },
      { { 0, P::x, 0.0f }, { 1, P::y, 1.0f }, { 2, P::width, 0.5f } },
      {}, {} },
    { "theMessagesOfABundleApplyInOrder",
      { bundle ({ message ("/adm/obj/1/gain", { { 'f', 0.1f } }), message ("/adm/obj/1/gain", { { 'f', 0.5f } }) }) },
      { { 0, P::layerLevel, -6.02f } },
      {}, {} },
    { "starGainReachesEveryInstance",
      { message ("/adm/obj/*/gain", { { 'f', 0.5f } }) },
      { { 0, P::layerLevel, -6.02f }, { 1, P::layerLevel, -6.02f }, { 2, P::layerLevel, -6.02f } },
      {}, {} },
    { "patternsReachTheObjectsTheyMatch",
      { message ("/adm/obj/[13]/mute", { { 'i', 1 } }), message ("/adm/obj/{2,3}/x", { { 'f', 1.0f } }) },
      { { 0, P::layerOn, 0.0f }, { 1, P::layerOn, 1.0f }, { 2, P::layerOn, 0.0f },
        { 0, P::x, 0.5f }, { 1, P::x, 1.0f }, { 2, P::x, 1.0f } },
      {}, {} },
    { "xyKeepsZ",
      { message ("/adm/obj/1/z", { { 'f', 0.5f } }), message ("/adm/obj/1/xy", { { 'f', -1.0f }, { 'f', 1.0f } }) },
      { { 0, P::x, 0.0f }, { 0, P::y, 1.0f }, { 0, P::z, 0.75f } },
      {}, {} },
    { "anIntGain",
      { message ("/adm/obj/2/gain", { { 'i', 0 } }) },
      { { 1, P::layerLevel, -84.0f } },
      {}, {} },
    { "aFloatMute",
      { message ("/adm/obj/1/mute", { { 'f', 1.0f } }), message ("/adm/obj/2/mute", { { 'f', 0.0f } }) },
      { { 0, P::layerOn, 0.0f }, { 1, P::layerOn, 1.0f } },
      {}, {} },
    { "doubles",
      { message ("/adm/obj/1/x", { { 'd', 0.5 } }), message ("/adm/obj/2/w", { { 'd', 0.25 } }) },
      { { 0, P::x, 0.75f }, { 1, P::width, 0.5f } },
      {}, {} },
    { "whatWeHaveNoValueForIsNotUsed",
      { message ("/adm/obj/1/dref", { { 'f', 0.5f } }), message ("/adm/obj/1/dmax", { { 'f', 10.0f } }),
        message ("/adm/lis/xyz", { { 'f', 0.0f }, { 'f', 0.5f }, { 'f', 0.0f } }),
        message ("/adm/lis/ypr", { { 'f', 90.0f }, { 'f', 0.0f }, { 'f', 0.0f } }),
        message ("/adm/env/change", { { 's', "hall" } }),
        message ("/adm/obj/1/name", { { 's', juce::String::fromUTF8 (name128.c_str()) } }) },
      { { 0, P::x, 0.5f }, { 0, P::layerLevel, 0.0f } },
      { 0, 0, 6 }, {} },
    { "queriesByPatternAnswerEachObjectOnce",
      { message ("/adm/obj/*/gain", {}), message ("/adm/obj/[12]/xyz", {}), message ("/adm/obj/2/gain", {}) },
      {},
      {}, { "/adm/obj/1/xyz fff 0 0 0", "/adm/obj/1/gain f 1", "/adm/obj/2/xyz fff 0 0 0", "/adm/obj/2/gain f 1",
            "/adm/obj/3/gain f 1", "/adm/obj/100/gain f 1" } },
    { "valuesThatAreNotFiniteAreDropped",
      { RendererPeer::describeRaw (RendererPeer::encode ("/adm/obj/1/gain", ",f", { 0x7fc00000u })),
        RendererPeer::describeRaw (RendererPeer::encode ("/adm/obj/2/xyz", ",fff", { 0u, 0x7f800000u, 0u })) },
      { { 0, P::layerLevel, 0.0f }, { 1, P::x, 0.5f } },
      { 2, 0, 0 }, {} },
    // clang-format on
};

class AdmConformance : public AdmTraffic,
                       public ::testing::WithParamInterface<ConformanceCase>
{};

// Checks parameters, counters and answers of each case together, so a message that is taken but
// counted wrongly fails as well as one that is ignored.
TEST_P (AdmConformance, TakesWhatTheStandardSendsAndAnswersAsItAsks)
{
    const auto& c = GetParam();
    std::vector<CPlugin*> objects;

    // The marker is added after these three, which keeps the numbers 1 to 3 for the objects that
    // the cases address.
    for (int index = 0; index < 3; ++index)
        objects.push_back (&addPlugin());

    addMarker();
    // Moved well away from the patterns that name objects 1 to 3. A star still matches it, but no
    // case sends a width by star, so the marker's signal stays its own.
    marker->setObjectNumber (ChangeSource::host, 100);
    switchAdmOn();
    // The counters run on, so each case is judged by the difference. The marker's message is well
    // formed and in range and does not change it.
    const auto before = controller().getAdmStatus();

    for (const auto& packet : c.packets)
        ASSERT_TRUE (admPeer.sendPacket (packet));

    // One marker message is enough for several packets, since it arrives behind all of them.
    awaitAdmMarker();

    for (const auto& expected : c.expected)
        EXPECT_NEAR (objects[static_cast<std::size_t> (expected.instance)]->getParameterValue (expected.parameter), expected.value, 0.01f)
            << "object " << expected.instance + 1 << ", parameter " << expected.parameter;

    const auto after = controller().getAdmStatus();
    EXPECT_EQ (after.messagesDropped - before.messagesDropped, c.counts.dropped);
    EXPECT_EQ (after.messagesClamped - before.messagesClamped, c.counts.clamped);
    EXPECT_EQ (after.messagesNotUsed - before.messagesNotUsed, c.counts.notUsed);

    // Only now may anything leave. For a case without queries the expected list is empty, which
    // also shows that applied values are not echoed.
    tick();
    EXPECT_EQ (sentToAdmPeer(), c.answers) << "what was taken goes back to nobody; queries are answered";
}

INSTANTIATE_TEST_SUITE_P (Link, AdmConformance, ::testing::ValuesIn (conformanceCases),
                          [] (const auto& testCase) { return std::string (testCase.param.name); });

// The load of ADM-OSC's stress tool: two objects, a message every 10 ms each,
// positions with distances up to 3, while the message thread runs and ticks.
TEST_F (AdmTraffic, AtTheStressRateEveryObjectFollowsItsLastValue)
{
    auto& spherical = addPlugin();
    auto& cartesian = addPlugin();
    addMarker();
    switchAdmOn();
    const auto before = controller().getAdmStatus();

    // 200 steps of 10 ms are about two seconds of load, with a tick on every fifth step, 40 in
    // all.
    constexpr int steps = 200;
    constexpr float pi = 3.14159265f;
    // The number of messages that must be clamped, worked out from the same floats that are sent.
    std::uint64_t outOfRange = 0;
    AdmMapping::Spherical lastAed;
    AdmMapping::Cartesian lastXyz;

    for (int step = 0; step < steps; ++step)
    {
        // Rises from 0 to 3 four times over. It exceeds 1 from the 18th step of each rise (3 * 17
        // / 49 = 1.04), so 132 of the 200 spherical messages are out of range.
        const auto distance = 3.0f * static_cast<float> (step % 50) / 49.0f;
        const auto angle = 2.0f * pi * static_cast<float> (step) / 37.0f;
        // Azimuth stays within -180 to 179 and elevation at 30, so only the distance can put this
        // message out of range.
        lastAed = { static_cast<float> (step * 7 % 360 - 180), 30.0f, distance };
        lastXyz = { distance * std::cos (angle), distance * std::sin (angle), 0.5f };
        // x and y count once together, because a message with both out of range is clamped as one.
        outOfRange += (distance > 1.0f ? 1u : 0u) + (std::abs (lastXyz.x) > 1.0f || std::abs (lastXyz.y) > 1.0f ? 1u : 0u);

        ASSERT_TRUE (admPeer.send ("/adm/obj/1/aed", { { 'f', lastAed.azimuth }, { 'f', lastAed.elevation }, { 'f', lastAed.distance } }));
        ASSERT_TRUE (admPeer.send ("/adm/obj/2/xyz", { { 'f', lastXyz.x }, { 'f', lastXyz.y }, { 'f', lastXyz.z } }));
        // Paces the sending and lets the message thread work between the messages.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);

        if (step % 5 == 4)
            tick();
    }

    awaitAdmMarker();

    // Clamped into ADM-OSC's ranges: the same direction at distance 1, the cube's faces.
    lastAed.distance = std::min (lastAed.distance, 1.0f);
    // Each axis is limited by itself. In the last step the distance is 3 and the angle about 136
    // degrees, so x near -2.17 and y near 2.08 end at -1 and 1. The spherical position instead
    // keeps its direction and loses only distance.
    lastXyz = { juce::jlimit (-1.0f, 1.0f, lastXyz.x), juce::jlimit (-1.0f, 1.0f, lastXyz.y), lastXyz.z };

    for (const auto& [plugin, position] : { std::pair { &spherical, AdmMapping::fromSpherical (lastAed) },
                                            std::pair { &cartesian, AdmMapping::fromCartesian (lastXyz) } })
    {
        // The position parameters move in steps of 0.001.
        EXPECT_NEAR (plugin->getParameterValue (P::x), position.x, 0.0005f);
        EXPECT_NEAR (plugin->getParameterValue (P::y), position.y, 0.0005f);
        EXPECT_NEAR (plugin->getParameterValue (P::z), position.z, 0.0005f);
    }

    // The final positions would look right even if earlier messages had been lost; a lost message
    // that was out of range leaves the clamped count short.
    const auto after = controller().getAdmStatus();
    EXPECT_EQ (after.messagesDropped, before.messagesDropped);
    EXPECT_EQ (after.messagesClamped - before.messagesClamped, outOfRange) << "every message was read";
    // The record was last cleared before the loop, so this covers the 40 ticks during the load as
    // well as this one.
    tick();
    EXPECT_TRUE (sentToAdmPeer().empty()) << "what was taken went back";
}

// Three cases in turn on one instance: a report right after sending, a report against a local
// change that still waits, and a report for an instance whose link is off.
TEST_F (AdmTraffic, TheRenderersEchoRulesHoldForAdmReports)
{
    auto& plugin = addPlugin();
    addMarker();
    switchAdmOn();

    // What was just sent comes back before the next tick: the echo is not applied.
    plugin.setParameterValue (ChangeSource::host, P::x, 0.8f);
    // The value must be with the controller before the tick. Otherwise nothing would be sent and
    // the message below would not count as an echo; it would move x to 0.5.
    ASSERT_TRUE (reachesController (plugin, C::position1));
    tick();
    deliverFromAdmPeer ("/adm/obj/1/xyz", { { 'f', 0.0f }, { 'f', 0.0f }, { 'f', 0.0f } });
    EXPECT_FLOAT_EQ (plugin.getParameterValue (P::x), 0.8f);

    // A local change that waits to be sent wins, and goes out at the next tick.
    tick();
    // Clears the position sent above, so that the last comparison of this case sees the width
    // alone.
    sentToAdmPeer();
    plugin.setParameterValue (ChangeSource::host, P::width, 1.8f);
    // From here until the next tick the change is known to the controller but not yet sent, which
    // is the state this case needs.
    ASSERT_TRUE (reachesController (plugin, C::width));
    deliverFromAdmPeer ("/adm/obj/1/w", { { 'f', 0.1f } });
    EXPECT_FLOAT_EQ (plugin.getParameterValue (P::width), 1.8f);
    tick();
    // The local 1.8 goes out as 0.9; the peer's 0.1 would have set the parameter to 0.2.
    EXPECT_EQ (sentToAdmPeer(), (std::vector<std::string> { "/adm/obj/1/w f 0.9" }));

    // An object whose link is off takes nothing.
    plugin.setParameterValue (ChangeSource::host, P::oscOn, 0.0f);
    // The marker has a link of its own and still answers the wait, so an unchanged level means
    // that the gain was turned down, not that it is late.
    deliverFromAdmPeer ("/adm/obj/1/gain", { { 'f', 0.5f } });
    EXPECT_FLOAT_EQ (plugin.getParameterValue (P::layerLevel), 0.0f);
}

// As with the renderer's reports, the host hears of ADM-OSC input with the
// link's lock free: it may call back into the plug-in from its notification.
TEST_F (AdmTraffic, TheHostIsToldOfAdmInputWithTheLinksLockFree)
{
    auto& plugin = addPlugin();
    addMarker();
    switchAdmOn();
    // Attached once the set-up is done, so its counts cover only what the gain below causes.
    CallingBackHost host (*plugin.getParameters()[P::layerLevel]);

    deliverFromAdmPeer ("/adm/obj/1/gain", { { 'f', 0.5f } });
    // The gesture closes after this many ticks without a further change; with fewer, the end would
    // be missing from the three notifications.
    tick (ParameterGesture::idleTicksToClose);

    EXPECT_NEAR (plugin.getParameterValue (P::layerLevel), -6.02f, 0.01f);
    EXPECT_EQ (host.getCallBacks(), 3) << "gesture begin, value, gesture end";
    EXPECT_EQ (host.getStalls(), 0) << "the host's thread waited for the link's lock";
}

// The message carries x alone, so the partner's y has to keep its value of 0.5, and the first
// object's own position must not move. The marker shares the number, but its width is not touched,
// so the wait still works.
TEST_F (AdmTraffic, APositionForTheObjectAfterAPairMovesThePartner)
{
    auto& plugin = addPlugin();
    addMarker();
    plugin.setParameterValue (ChangeSource::host, P::pairOn, 1.0f);
    switchAdmOn();

    // Object 2 is the marker's as well; only its position concerns the partner.
    deliverFromAdmPeer ("/adm/obj/2/x", { { 'f', -1.0f } });
    EXPECT_FLOAT_EQ (plugin.getParameterValue (P::x2), 0.0f);
    EXPECT_FLOAT_EQ (plugin.getParameterValue (P::y2), 0.5f);
    EXPECT_FLOAT_EQ (plugin.getParameterValue (P::x), 0.5f);
}

TEST_F (AdmTraffic, QueriesAreAnsweredWithTheCurrentValueAtTheTargetOnly)
{
    auto& plugin = addPlugin();
    auto& silent = addPlugin();
    addMarker();
    plugin.updateTrackProperties (trackNamed ("Drums"));
    plugin.setParameterValue (ChangeSource::host, P::x, 1.0f);
    plugin.setParameterValue (ChangeSource::host, P::layerLevel, -6.0206f);
    plugin.setParameterValue (ChangeSource::host, P::pairOn, 1.0f);
    // The marker already holds number 3 by now, so object 2 is left as the pair partner of the
    // first instance alone.
    silent.setObjectNumber (ChangeSource::host, 9);
    silent.setParameterValue (ChangeSource::host, P::oscOn, 0.0f);
    switchAdmOn();

    // The peer sends each query from a socket of its own; the answers come
    // to the target's port all the same.
    // Object 2 is the pair partner of object 1, which answers for its
    // position only; object 9's link is off; object 50 is nobody's.
    for (const auto* path : { "/adm/obj/1/name", "/adm/obj/1/xyz", "/adm/obj/1/aed", "/adm/obj/1/gain", "/adm/obj/1/xyz",
                              "/adm/obj/2/gain", "/adm/obj/2/y", "/adm/obj/50/xyz", "/adm/obj/9/xyz" })
        ASSERT_TRUE (admPeer.send (path, {}));

    awaitAdmMarker();
    // Checked once the queries have been taken in and before the next tick, to show that receiving
    // them sends nothing by itself.
    EXPECT_TRUE (sentToAdmPeer().empty()) << "answers wait for the tick";

    tick();
    // Nine queries give five answers: the repeated xyz counts once, and the partner's gain, object
    // 50 and object 9 get none. The form asked for decides the answer, so aed is answered although
    // the object is in cartesian mode: x at 1 is azimuth -90. The name was asked first but comes
    // last of its object.
    EXPECT_EQ (sentToAdmPeer(), (std::vector<std::string> { "/adm/obj/1/xyz fff 1 0 0", "/adm/obj/1/aed fff -90 0 1", "/adm/obj/1/gain f 0.5", "/adm/obj/1/name s \"Drums\"", "/adm/obj/2/y f 0" }));

    tick();
    EXPECT_TRUE (sentToAdmPeer().empty()) << "each query is answered once";
}

TEST_F (AdmTraffic, WhatIsMalformedIsDroppedAndCounted)
{
    auto& plugin = addPlugin();
    addMarker();
    switchAdmOn();
    const auto before = controller().getAdmStatus().messagesDropped;

    struct Bad
    {
        const char* path;
        std::vector<SentArgument> arguments;
    };
    // In turn: a coordinate missing, text where a number belongs (twice), object number 0, and an
    // address of the renderer's link.
    const Bad bad[] {
        // clang-format off
        { "/adm/obj/1/xyz",                { { 'f', 0.5f }, { 'f', 0.5f } } },
        { "/adm/obj/1/w",                  { { 's', "wide" } } },
        { "/adm/obj/1/mute",               { { 's', "on" } } },
        { "/adm/obj/0/w",                  { { 'f', 0.5f } } },
        { "/cm/plugin/obj/render/width/1", { { 'f', 0.5f } } },
        // clang-format on
    };

    for (const auto& message : bad)
        ASSERT_TRUE (admPeer.send (message.path, message.arguments)) << message.path;

    // Made by hand: values that JSON cannot carry to the peer, and datagrams that are no message.
    const juce::MemoryBlock handMade[] {
        RendererPeer::encode ("/adm/obj/1/gain", ",f", { 0x7fc00000u }), // not a number
        RendererPeer::encode ("/adm/obj/1/gain", ",f", { 0x7f800000u }), // infinite
        RendererPeer::encode ("/adm/obj/1/w", ",f", {}),                 // the float is missing
        RendererPeer::encode ("adm/obj/1/w", ",f", { 0x3e800000u }),     // no leading slash
    };

    // Sent as the bytes stand. The address without a slash carries 0.25, so had it been taken the
    // width would have moved to 0.5.
    for (const auto& datagram : handMade)
        ASSERT_TRUE (admPeer.sendRaw (datagram));

    awaitAdmMarker();

    // Each of the nine datagrams must add exactly one; a message counted twice fails this as one
    // that goes uncounted does.
    EXPECT_EQ (controller().getAdmStatus().messagesDropped - before, std::size (bad) + std::size (handMade));
    EXPECT_FLOAT_EQ (plugin.getParameterValue (P::width), 1.0f);
    EXPECT_FLOAT_EQ (plugin.getParameterValue (P::layerLevel), 0.0f);
    EXPECT_FLOAT_EQ (plugin.getParameterValue (P::x), 0.5f);
}

TEST_F (AdmTraffic, OnlyTheTargetsHostIsHeard)
{
    auto& plugin = addPlugin();
    // Not used until the target is this computer again; until then its messages would be ignored
    // too, so the wait in between goes by the counter.
    addMarker();
    quiesce();

    // A target elsewhere: what comes from this computer is a stranger's. The
    // namespace of the test has no route there, so nothing leaves it.
    ASSERT_TRUE (controller().setAdmSettings (admOn ("10.9.9.9")));

    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE (admPeer.send ("/adm/obj/1/w", { { 'f', 0.1f } }));

    // The counter shows that the datagrams did arrive, so the unchanged width below is a refusal
    // and not a delay.
    ASSERT_TRUE (waitUntil ([this] { return controller().getAdmStatus().datagramsFromStrangers == 3; }));
    EXPECT_FLOAT_EQ (plugin.getParameterValue (P::width), 1.0f);

    ASSERT_TRUE (controller().setAdmSettings (admOn ("127.0.0.1")));
    // The same message that was refused before is now applied, 0.1 giving 0.2, so the sender alone
    // made the difference.
    deliverFromAdmPeer ("/adm/obj/1/w", { { 'f', 0.1f } });
    EXPECT_FLOAT_EQ (plugin.getParameterValue (P::width), 0.2f);
}

TEST_F (AdmTraffic, SettingsAreCheckedBeforeTheyApply)
{
    addPlugin();
    // Differs from the defaults in its address, so settings that fell back to the defaults after a
    // refusal would be noticed.
    const auto accepted = admOn ("10.0.0.5");
    ASSERT_TRUE (controller().setAdmSettings (accepted));

    struct Case
    {
        const char* what;
        juce::String address;
        int targetPort;
        int listenPort;
    };
    const Case refused[] {
        // clang-format off
        { "the link's own port",           "10.0.0.6",     4001,  5342 },
        { "the renderer's port",           "10.0.0.6",     4001,  5341 },
        { "no port",                       "10.0.0.6",     0,     4002 },
        { "beyond the ports",              "10.0.0.6",     4001,  70000 },
        { "short address",                 "10.0.6",       4001,  4002 },
        { "host name",                     "renderer.local", 4001, 4002 },
        { "leading zeros",                 "10.0.0.06",    4001,  4002 },
        { "this computer, hearing itself", "127.0.0.1",    4002,  4002 },
        // Every host of a subnet would hear each value.
        { "limited broadcast",             "255.255.255.255", 4001, 4002 },
        { "a subnet's broadcast address",  "127.255.255.255", 4001, 4002 },
        { "a subnet's network address",    "127.0.0.0",    4001,  4002 },
        { "a multicast group",             "239.1.2.3",    4001,  4002 },
        // clang-format on
    };

    for (const auto& c : refused)
    {
        auto settings = accepted;
        settings.targetAddress = c.address;
        settings.targetPort = c.targetPort;
        settings.listenPort = c.listenPort;
        EXPECT_FALSE (controller().setAdmSettings (settings)) << c.what;
        // A refusal must leave the stored settings as they were, not half replaced.
        EXPECT_TRUE (controller().getAdmSettings() == accepted) << c.what;
    }

    // After twelve refusals the link still runs on the accepted settings.
    EXPECT_TRUE (controller().getAdmStatus().sending);
    EXPECT_TRUE (controller().getAdmStatus().listening);

    // Default settings have ADM-OSC off. They are accepted like any others and stop both sending
    // and listening.
    ASSERT_TRUE (controller().setAdmSettings ({}));
    EXPECT_FALSE (controller().getAdmStatus().sending);
    EXPECT_FALSE (controller().getAdmStatus().listening);
}
} // namespace

TEST_F (AdmTraffic, QueriesHeardBeforeTheSettingsChangeAreNeverAnswered)
{
    addPlugin();
    addMarker();
    switchAdmOn();

    // The instance has no track name: the values that new settings send
    // carry none, and only an answer to the query would.
    ASSERT_TRUE (admPeer.send ("/adm/obj/1/name", {}));
    // Holds up the message thread while it waits, so the query has been received but not yet
    // worked through when the settings change below.
    ASSERT_TRUE (waitWithMessagesHeldUp ([this] { return controller().adm().hasReportsWaiting(); }));

    auto repointed = admOn();
    // Only the listen port moves. The target stays the peer's, so a late answer would reach it and
    // be seen.
    repointed.listenPort = admListenPort + 10;
    ASSERT_TRUE (controller().setAdmSettings (repointed));
    // Gives whatever was posted before the change time to run; a leftover query would then be
    // answered by the tick that follows.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (200);
    tick();

    const auto sent = sentToAdmPeer();
    // Guards the loop below, which would pass on an empty list without checking anything.
    EXPECT_FALSE (sent.empty()) << "the new settings send every value once";

    // Searching backwards from position 0 can match only at the start of the line, so this tests
    // for the prefix.
    for (const auto& line : sent)
        EXPECT_EQ (line.rfind ("/adm/obj/1/name", 0), std::string::npos) << "answered a query asked of the former settings: " << line;
}
