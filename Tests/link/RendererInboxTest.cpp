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
    { "/cm/plugin/obj/pos/xyz/1", 3 },
    { "/cm/plugin/obj/render/width/2", 1 },
    { "/cm/plugin/layer/3/obj/level/2", 1 },
    { "/cm/plugin/layer/4/obj/level/2", 1 },
    { "/cm/plugin/master/level", 1 },
    { "/cm/plugin/obj/render/width/500", 1 },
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

            if (++sent % 128 == 0)
                std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
    }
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
    RendererInbox inbox ([&] (const IncomingReport& report)
    {
        ++handed.count;
        const auto& route = report.getRoute();
        const auto key = juce::String (route.code) + " " + juce::String (route.objectNumber) + " " + juce::String (route.layerNumber);
        handed.latest[key] = report.floatAt (0);
    });
    ASSERT_TRUE (inbox.open (inboxPort));

    // The message thread runs no loop while the flood arrives.
    constexpr int rounds = 20000;
    sendRounds (0, rounds);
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
