/*
 * Reads each delivered datagram as ADM-OSC, counts what it drops, clamps or does not use, and
 * keeps the remaining reports for the consumer. Room for a whole datagram is made before its first
 * report is kept, so a bundle is not split between hand-overs.
 */
#include "link/AdmInbox.h"

#include "link/OscDatagramReader.h"

#include <utility>

namespace cmachine
{

static_assert (static_cast<std::size_t> (OscPacketReader::mostMessages) <= DatagramInbox::batchSize,
               "the reports of one datagram fit one batch");

AdmInbox::AdmInbox (Consumer consumerToUse)
    : LatestValueInbox ("cm adm-osc in", receiveBufferBytes, std::move (consumerToUse))
{
}

AdmInbox::~AdmInbox()
{
    // Closed here because this class's own members are destroyed before the base class's
    // destructor runs, and read works with them.
    close();
}

void AdmInbox::read (const std::uint8_t* data, std::size_t size)
{
    if (! OscPacketReader::split (data, size, messages))
    {
        ++messagesDropped;
        return;
    }

    // Messages past the limit count as dropped, while those within it are still read.
    messagesDropped += static_cast<std::uint64_t> (messages.beyondLimit);
    // A bundle is applied whole: its reports go to the message thread in one hand-over.
    keepRoomFor (static_cast<std::size_t> (messages.count));
    auto asked = false;

    for (int index = 0; index < messages.count; ++index)
        asked = readMessage (messages.spans[static_cast<std::size_t> (index)]) || asked;

    if (asked)
        bytesAsked += size;
}

bool AdmInbox::readMessage (const OscPacketReader::Span& span)
{
    using Verdict = AdmAddressSpace::Verdict;
    const auto message = OscDatagramReader::readMessage (span.data, span.size, OscDatagramReader::Dialect::osc10);
    AdmAddressSpace::Report report;
    const auto verdict = message ? AdmAddressSpace::read (*message, report, matchingBudget) : Verdict::dropped;

    if (verdict == Verdict::dropped || verdict == Verdict::overBudget)
    {
        ++messagesDropped;
        messagesOverBudget += verdict == Verdict::overBudget ? 1 : 0;
    }
    else if (verdict == Verdict::notUsedHere)
    {
        ++messagesNotUsed;
    }
    else
    {
        // A clamped message is counted and still kept, unlike a dropped one.
        if (report.clamped)
            ++messagesClamped;

        keep (report);
        return report.isQuery;
    }

    return false;
}

} // namespace cmachine
