#include "RendererPeer.h"
#include "WaitUntil.h"

#include "link/RendererInbox.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <map>
#include <utility>
#include <vector>

using namespace cmachine;
using namespace cmachine::testing;

namespace
{
std::uint32_t floatBits (float value)
{
    std::uint32_t bits;
    std::memcpy (&bits, &value, sizeof (bits));
    return bits;
}

/** 127.0.0.<lastByte> as a datagram's source: IPv4, network byte order. */
std::uint32_t loopback (std::uint8_t lastByte)
{
    const std::uint8_t bytes[] { 127, 0, 0, lastByte };
    std::uint32_t address = 0;
    std::memcpy (&address, bytes, sizeof (address));
    return address;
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

/** Datagrams as the session's thread hands them over: in deliveries of at
    most a batch, each datagram with its source. */
class Deliveries
{
public:
    void add (const juce::MemoryBlock& datagram, std::uint32_t source, std::size_t times = 1)
    {
        for (std::size_t time = 0; time < times; ++time)
            kept.push_back ({ datagram, source });
    }

    void deliverTo (RendererInbox& inbox)
    {
        std::vector<RelayedDatagram> batch;

        for (std::size_t first = 0; first < kept.size(); first += DatagramInbox::batchSize)
        {
            batch.clear();

            for (auto index = first; index < std::min (kept.size(), first + DatagramInbox::batchSize); ++index)
                batch.push_back ({ static_cast<const std::uint8_t*> (kept[index].first.getData()), kept[index].first.getSize(), kept[index].second });

            inbox.deliver (batch.data(), batch.size());
        }

        kept.clear();
    }

private:
    std::vector<std::pair<juce::MemoryBlock, std::uint32_t>> kept;
};

/** Every stream's report for each round, from the renderer. */
void addRounds (Deliveries& deliveries, int firstRound, int rounds)
{
    for (int round = firstRound; round < firstRound + rounds; ++round)
        for (const auto& stream : streams)
            deliveries.add (datagramOf (stream, static_cast<float> (round)), loopback (1));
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
    // A renderer elsewhere whose host also has the address 127.0.0.1.
    inbox.acceptFrom (AcceptedSources::forTarget ("10.9.9.9", { "127.0.0.1" }, {}));
    inbox.openForDeliveries();

    // The message thread runs no loop while the flood arrives.
    constexpr int rounds = 20000;
    Deliveries flood;
    addRounds (flood, 0, rounds);
    flood.deliverTo (inbox);
    EXPECT_EQ (handed.count, 0u);

    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
    EXPECT_EQ (handed.count, std::size (streams)) << "one report for each kind, object and layer";
    ASSERT_EQ (handed.latest.size(), std::size (streams));

    for (const auto& [key, value] : handed.latest)
        EXPECT_EQ (value, static_cast<float> (rounds - 1)) << key << ": the latest report wins";

    // Once the table is handed over, reports flow again.
    Deliveries more;
    addRounds (more, rounds, 1);
    more.deliverTo (inbox);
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

    Deliveries early;
    early.add (datagramOf (streams[0], 0.1f), loopback (2), 2);
    early.deliverTo (inbox);
    EXPECT_EQ (inbox.getDatagramsFromStrangers(), 0u) << "an inbox that takes no deliveries reads nothing";

    inbox.openForDeliveries();
    Deliveries unsourced;
    unsourced.add (datagramOf (streams[0], 0.25f), loopback (2), 3);
    unsourced.deliverTo (inbox);
    EXPECT_EQ (inbox.getDatagramsFromStrangers(), 3u) << "nothing is read before sources are set";

    // A renderer elsewhere whose host also has the address 127.0.0.2. The
    // strangers' reports come last, so they would be the latest if read.
    inbox.acceptFrom (AcceptedSources::forTarget ("10.9.9.9", { "127.0.0.2" }, {}));
    Deliveries mixed;
    mixed.add (datagramOf (streams[0], 0.5f), loopback (2), 5);
    mixed.add (datagramOf (streams[0], 0.75f), loopback (3), 4);
    mixed.deliverTo (inbox);
    EXPECT_EQ (inbox.getDatagramsFromStrangers(), 7u);

    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_GT (handed, 0u);
    EXPECT_EQ (lastX, 0.5f) << "only the renderer's report is applied";

    inbox.close();
    Deliveries late;
    late.add (datagramOf (streams[0], 0.9f), loopback (2));
    late.deliverTo (inbox);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_EQ (lastX, 0.5f) << "nothing is delivered once the inbox is closed";
}
