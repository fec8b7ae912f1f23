#include "RendererPeer.h"
#include "WaitUntil.h"

#include "link/RendererInbox.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <iterator>
#include <map>
#include <thread>

using namespace cmachine;
using namespace cmachine::testing;

namespace
{
// A port of this test's own, beside the controller's, which other tests bind.
constexpr int inboxPort = 15342;
// Where the neighbour that sends from other loopback addresses listens; nothing goes there.
constexpr int neighbourPort = 15341;

std::uint32_t floatBits (float value)
{
    std::uint32_t bits;
    std::memcpy (&bits, &value, sizeof (bits));
    return bits;
}

/** One report of each of these, again and again, each round with a larger value. */
struct Stream
{
    const char* address;
    int coordinates;
};

const Stream streams[] {
    // clang-format off
    { "/cm/plugin/obj/pos/xyz/1", 3 },
    { "/cm/plugin/obj/render/width/2", 1 },
    { "/cm/plugin/layer/3/obj/level/2", 1 },
    { "/cm/plugin/layer/4/obj/level/2", 1 },
    { "/cm/plugin/master/level", 1 },
    { "/cm/plugin/obj/render/width/500", 1 },
    // clang-format on
};

juce::MemoryBlock datagramOf (const Stream& stream, float value)
{
    return RendererPeer::encode (stream.address, juce::String (",") + juce::String::repeatedString ("f", stream.coordinates),
                                 std::vector<std::uint32_t> (static_cast<std::size_t> (stream.coordinates), floatBits (value)));
}

/** Sends every stream's report for each round, pausing now and then so that
    the inbox's thread keeps up and none is lost in the socket. */
void sendRounds (int firstRound, int rounds)
{
    juce::DatagramSocket sender;
    int sent = 0;

    for (int round = firstRound; round < firstRound + rounds; ++round)
    {
        for (const auto& stream : streams)
        {
            const auto datagram = datagramOf (stream, static_cast<float> (round));
            ASSERT_EQ (sender.write ("127.0.0.1", inboxPort, datagram.getData(), static_cast<int> (datagram.getSize())),
                       static_cast<int> (datagram.getSize()));

            if (++sent % 32 == 0)
                std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
    }
}

/** Sends one datagram the given number of times from the given loopback
    address. The peer sends it, as a socket of this process cannot send from
    another address than 127.0.0.1 under Wine. */
void sendRepeatedly (RendererPeer& neighbour, const juce::MemoryBlock& datagram, std::size_t count, const juce::String& from)
{
    for (std::size_t sent = 0; sent < count; ++sent)
        ASSERT_TRUE (neighbour.sendRaw (datagram, from));
}

/** Waits, without running the message loop, until the inbox has dropped the
    given number of strangers' datagrams. It reads its socket in the order the
    datagrams arrived, so by then it has read all that came before them. */
bool waitForStrangers (const RendererInbox& inbox, std::uint64_t count, std::chrono::seconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;

    while (inbox.getDatagramsFromStrangers() < count && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for (std::chrono::milliseconds (10));

    return inbox.getDatagramsFromStrangers() == count;
}

/** The value each address was last handed over with, and how many reports
    were handed over in all. */
struct Handed
{
    std::map<juce::String, float> latest;
    std::size_t count = 0;
};
} // namespace

TEST (RendererInbox, AfterAStallOnlyTheLatestReportOfEachKindIsHandedOver)
{
    Handed handed;
    RendererInbox inbox ([&] (const IncomingReport& report) {
        ++handed.count;
        const auto& route = report.getRoute();
        const auto key = juce::String (route.code) + " " + juce::String (route.objectNumber) + " " + juce::String (route.layerNumber);
        handed.latest[key] = report.floatAt (0);
    });
    // A renderer elsewhere whose host also has the address 127.0.0.1, so that
    // a neighbour at 127.0.0.3 is a stranger.
    inbox.acceptFrom (AcceptedSources::forTarget ("10.9.9.9", { "127.0.0.1" }, {}));
    ASSERT_TRUE (inbox.open (inboxPort));
    RendererPeer neighbour (neighbourPort, inboxPort);
    ASSERT_TRUE (neighbour.isReady());

    // The message thread runs no loop while the flood arrives. The stranger's
    // datagram after it marks its end, however slowly the inbox reads it all
    // from the socket on a loaded machine; what remains then is the hand-over
    // of the last reports read before it, a moment later.
    constexpr int rounds = 20000;
    sendRounds (0, rounds);
    sendRepeatedly (neighbour, datagramOf (streams[0], -1.0f), 1, "127.0.0.3");
    ASSERT_TRUE (waitForStrangers (inbox, 1, std::chrono::seconds (30))) << "the inbox has not read the flood";
    std::this_thread::sleep_for (std::chrono::milliseconds (300));
    EXPECT_EQ (handed.count, 0u);

    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
    EXPECT_EQ (handed.count, std::size (streams)) << "one report for each kind, object and layer";
    ASSERT_EQ (handed.latest.size(), std::size (streams));

    for (const auto& [key, value] : handed.latest)
        EXPECT_EQ (value, static_cast<float> (rounds - 1)) << key << ": the latest report wins";

    // Once the table is handed over, reports flow again.
    sendRounds (rounds, 1);
    EXPECT_TRUE (waitUntil ([&] { return handed.count == 2 * std::size (streams); })) << handed.count;
}

TEST (RendererInbox, ReadsOnlyDatagramsFromTheRendererAndCountsTheRest)
{
    std::size_t handed = 0;
    float lastX = 0.0f;
    RendererInbox inbox ([&] (const IncomingReport& report) {
        ++handed;
        lastX = report.floatAt (0);
    });
    ASSERT_TRUE (inbox.open (inboxPort));
    RendererPeer neighbour (neighbourPort, inboxPort);
    ASSERT_TRUE (neighbour.isReady());

    sendRepeatedly (neighbour, datagramOf (streams[0], 0.25f), 3, "127.0.0.2");
    ASSERT_TRUE (waitUntil ([&] { return inbox.getDatagramsFromStrangers() == 3; })) << "nothing is read before sources are set";

    // A renderer elsewhere whose host also has the address 127.0.0.2. The
    // strangers' reports come last, so they would be the latest if read.
    inbox.acceptFrom (AcceptedSources::forTarget ("10.9.9.9", { "127.0.0.2" }, {}));
    sendRepeatedly (neighbour, datagramOf (streams[0], 0.5f), 5, "127.0.0.2");
    sendRepeatedly (neighbour, datagramOf (streams[0], 0.75f), 4, "127.0.0.3");

    ASSERT_TRUE (waitUntil ([&] { return inbox.getDatagramsFromStrangers() == 7; })) << inbox.getDatagramsFromStrangers();
    EXPECT_TRUE (waitUntil ([&] { return handed > 0; }));
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_EQ (lastX, 0.5f) << "only the renderer's report is applied";
}
