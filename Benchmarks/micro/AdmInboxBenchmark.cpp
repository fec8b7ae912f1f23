// One ADM-OSC datagram read as the ADM-OSC inbox's thread reads each one: a
// bundle of 128 positions taken apart, each message read as OSC 1.0 and as
// ADM-OSC, the object number matched where it is a pattern (within a
// matching budget that a single datagram never spends), and what is taken
// merged into the table the message thread is handed. The bundles differ only
// in their object number: a plain number, "*", a list and a range, and 15
// alternatives (the longest pattern the input matches, 32 characters, and a
// bundle of 9,232 bytes). The counter gives each datagram's size.

#include "OscDatagramBuilder.h"

#include "link/AdmAddressSpace.h"
#include "link/AdmReportTable.h"
#include "link/OscDatagramReader.h"
#include "link/OscPacketReader.h"

#include <benchmark/benchmark.h>

#include <string>

namespace
{
using namespace cmachine;
using namespace cmachine::bench;

constexpr int messagesPerBundle = 128;

const char* const objectParts[] { "7", "*", "[1-9]", "{1,1,1,1,1,1,1,1,1,1,1,1,1,1,1}" };

void appendWord (Datagram& bytes, std::uint32_t word)
{
    for (const auto shift : { 24, 16, 8, 0 })
        bytes.push_back (static_cast<std::uint8_t> (word >> shift));
}

/** A bundle ("#bundle", time tag "now") of 128 positions for the object part. */
Datagram positions (const std::string& objectPart)
{
    const auto message = OscDatagramBuilder ("/adm/obj/" + objectPart + "/xyz").addFloat (0.1f).addFloat (0.2f).addFloat (0.3f).build();
    const std::string header ("#bundle\0", 8);
    Datagram bundle (header.begin(), header.end());
    appendWord (bundle, 0);
    appendWord (bundle, 1);

    for (int index = 0; index < messagesPerBundle; ++index)
    {
        appendWord (bundle, static_cast<std::uint32_t> (message.size()));
        bundle.insert (bundle.end(), message.begin(), message.end());
    }

    return bundle;
}

void admDatagramRead (benchmark::State& state)
{
    const auto datagram = positions (objectParts[state.range (0)]);
    OscPacketReader::Messages messages;
    AdmReportTable table;
    int taken = 0;

    for (auto _ : state)
    {
        MatchingBudget budget;

        if (! OscPacketReader::split (datagram.data(), datagram.size(), messages))
            break;

        for (int index = 0; index < messages.count; ++index)
        {
            const auto& span = messages.spans[static_cast<std::size_t> (index)];
            const auto message = OscDatagramReader::readMessage (span.data, span.size, OscDatagramReader::Dialect::osc10);
            AdmAddressSpace::Report report;

            if (message && AdmAddressSpace::read (*message, report, budget) == AdmAddressSpace::Verdict::taken)
            {
                table.store (report);
                ++taken;
            }
        }

        table.takeAll ([] (int, const AdmReportTable::Entry& entry) { benchmark::DoNotOptimize (entry); });
    }

    if (taken != messagesPerBundle * static_cast<int> (state.iterations()))
        state.SkipWithError ("a position of the bundle was not taken");

    state.SetLabel (objectParts[state.range (0)]);
    state.counters["datagram_bytes"] = static_cast<double> (datagram.size());
    state.SetItemsProcessed (state.iterations());
}
} // namespace

BENCHMARK (admDatagramRead)->ArgName ("object_part")->DenseRange (0, 3)->Repetitions (5)->ReportAggregatesOnly (true)->Unit (benchmark::kMicrosecond);
