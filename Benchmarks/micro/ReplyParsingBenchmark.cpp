// Discovery's reading of multicast DNS replies, on real-shaped replies (the
// fixtures of the discovery fuzzer's seed corpus): a renderer's answer to the
// browse, with PTR, SRV, A, AAAA and TXT records and name compression, read
// into lines and matched the way the discovery handler matches them; and a
// reply to the service-type enumeration. Throughput in messages per second.

#include "discovery/DiscoveryLineMatcher.h"
#include "discovery/ReplyParser.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace
{
using namespace cmachine;

constexpr const char* sender = "192.168.1.20:5353";

std::vector<std::uint8_t> fixture (const char* name)
{
    std::ifstream file (std::string (CM_REPLY_FIXTURES) + "/" + name, std::ios::binary);
    return { std::istreambuf_iterator<char> (file), std::istreambuf_iterator<char>() };
}

void browseReply (benchmark::State& state)
{
    const auto reply = fixture ("service-answer");
    std::size_t renderersFound = 0;

    // What the handler does with every line of the engine.
    const LineEmitter handle = [&renderersFound] (const std::string& line) {
        benchmark::DoNotOptimize (DiscoveryLineMatcher::matchQuestion (line));

        if (DiscoveryLineMatcher::matchAnswer (line))
            ++renderersFound;
    };

    // The browse takes only the reply that echoes its query's ID.
    const auto queryId = reply.size() >= 2 ? static_cast<std::uint16_t> (reply[0] << 8 | reply[1]) : std::uint16_t { 0 };

    for (auto _ : state)
        benchmark::DoNotOptimize (readQueryReplies (reply, sender, handle, queryId));

    if (reply.empty() || renderersFound != static_cast<std::size_t> (state.iterations()))
        state.SkipWithError ("the fixture is missing, or its renderer was not found in every reply");

    state.SetItemsProcessed (state.iterations());
    state.SetBytesProcessed (state.iterations() * static_cast<std::int64_t> (reply.size()));
}

void enumerationReply (benchmark::State& state)
{
    const auto reply = fixture ("enumeration-answer");
    std::size_t lines = 0;
    const LineEmitter count = [&lines] (const std::string&) { ++lines; };

    for (auto _ : state)
        benchmark::DoNotOptimize (readEnumerationReplies (reply, sender, count));

    if (reply.empty() || lines == 0)
        state.SkipWithError ("the fixture is missing or printed nothing");

    state.SetItemsProcessed (state.iterations());
    state.SetBytesProcessed (state.iterations() * static_cast<std::int64_t> (reply.size()));
}

BENCHMARK (browseReply)->Repetitions (5)->ReportAggregatesOnly (true);
BENCHMARK (enumerationReply)->Repetitions (5)->ReportAggregatesOnly (true);
} // namespace
