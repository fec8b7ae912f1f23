// Reads arbitrary datagrams as the ADM-OSC input's receiving thread reads
// each one: taken apart into its messages (bundles, nested or not), each read
// as an OSC 1.0 message and as ADM-OSC (patterns in the object number
// included), and what is taken merged into the table that the message thread
// is handed. Nothing here touches a socket, so every input costs microseconds
// and the fuzzer goes deep into bundles and patterns.
//
// The sanitizers catch memory errors along the way; the checks catch a
// datagram that yields more messages than a datagram may carry, a message
// outside its datagram, a value taken that is not finite or lies outside its
// range, a report for an object that input cannot reach, and a merged
// position that would put an object outside the cube.

#include "link/AdmAddressSpace.h"
#include "link/AdmReportTable.h"
#include "link/OscDatagramReader.h"
#include "link/OscPacketReader.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

using namespace cmachine;

namespace
{
using Kind = AdmAddressSpace::Kind;

void expect (bool condition, const char* what)
{
    if (! condition)
    {
        std::fprintf (stderr, "ADM-OSC input: %s\n", what);
        std::abort();
    }
}

bool isWithin (float value, float lowest, float highest)
{
    return std::isfinite (value) && value >= lowest && value <= highest;
}

/** The range of the value at the index of the kind's arguments. */
bool isInRange (Kind kind, std::size_t index, float value)
{
    if (AdmAddressSpace::isCartesianPosition (kind))
        return isWithin (value, -1.0f, 1.0f);

    if (AdmAddressSpace::isSphericalPosition (kind))
    {
        const auto axis = static_cast<std::size_t> (AdmAddressSpace::firstAxisOf (kind)) + index;
        return axis == 0 ? isWithin (value, -180.0f, 180.0f) : axis == 1 ? isWithin (value, -90.0f, 90.0f)
                                                                         : isWithin (value, 0.0f, 1.0f);
    }

    if (kind == Kind::gain)
        return isWithin (value, 0.0f, AdmAddressSpace::highestGain());

    if (kind == Kind::mute)
        return value == 0.0f || value == 1.0f;

    return isWithin (value, 0.0f, 1.0f);
}

void checkReport (const AdmAddressSpace::Report& report)
{
    for (int object = 0; object < AdmAddressSpace::objectCapacity; ++object)
        if (report.objects.test (static_cast<std::size_t> (object)))
            expect (object >= AdmAddressSpace::lowestObject() && object <= AdmAddressSpace::highestObject(), "a report for an object beyond reach");

    if (report.isQuery)
        return;

    const auto count = AdmAddressSpace::isPosition (report.kind) ? AdmAddressSpace::axisCountOf (report.kind) : 1;

    for (std::size_t index = 0; index < static_cast<std::size_t> (count); ++index)
        expect (isInRange (report.kind, index, report.values[index]), "a value taken outside its range");
}

void checkEntry (const AdmReportTable::Entry& entry)
{
    const auto moved = entry.applyTo ({});
    expect (isWithin (moved.x, 0.0f, 1.0f) && isWithin (moved.y, 0.0f, 1.0f) && isWithin (moved.z, 0.0f, 1.0f), "a position outside the cube");
    expect (! entry.hasGain || isWithin (entry.gain, 0.0f, AdmAddressSpace::highestGain()), "a gain out of range");
    expect (! entry.hasWidth || isWithin (entry.width, 0.0f, 1.0f), "a width out of range");
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    static AdmReportTable table;
    static OscPacketReader::Messages messages;
    // A budget of its own for each input, so that every pattern is matched.
    MatchingBudget budget;

    if (! OscPacketReader::split (data, size, messages))
        return 0;

    expect (messages.count >= 0 && messages.count <= OscPacketReader::mostMessages, "more messages than a datagram may carry");

    for (int index = 0; index < messages.count; ++index)
    {
        const auto& span = messages.spans[static_cast<std::size_t> (index)];
        expect (span.data >= data && span.size <= size && span.data + span.size <= data + size, "a message outside its datagram");

        const auto message = OscDatagramReader::readMessage (span.data, span.size, OscDatagramReader::Dialect::osc10);
        AdmAddressSpace::Report report;

        if (message && AdmAddressSpace::read (*message, report, budget) == AdmAddressSpace::Verdict::taken)
        {
            checkReport (report);
            table.store (report);
        }
    }

    table.takeAll ([] (int, const AdmReportTable::Entry& entry) { checkEntry (entry); });
    return 0;
}
