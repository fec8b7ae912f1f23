/*
 * Splits a datagram into OSC messages, reads each as ADM-OSC, and either counts it by verdict or
 * appends its report to the caller's batch. A datagram that held a query adds its whole size to
 * bytesAsked once, however many queries it carried.
 */
#include "link/AdmDatagramReader.h"

#include "link/OscDatagramReader.h"

namespace cmachine
{

void AdmDatagramReader::read (const std::uint8_t* data, std::size_t size, std::vector<Report>& batch)
{
    if (! OscPacketReader::split (data, size, messages))
    {
        ++messagesDropped;
        return;
    }

    messagesDropped += static_cast<std::uint64_t> (messages.beyondLimit);
    auto asked = false;

    // The call stands left of the ||, so each message is read even after a query was found; the
    // other way round, the short circuit would skip the rest.
    for (int index = 0; index < messages.count; ++index)
        asked = readMessage (messages.spans[static_cast<std::size_t> (index)], batch) || asked;

    if (asked)
        bytesAsked += size;
}

bool AdmDatagramReader::readMessage (const OscPacketReader::Span& span, std::vector<Report>& batch)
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
        if (report.clamped)
            ++messagesClamped;

        batch.push_back (report);
        return report.isQuery;
    }

    return false;
}

} // namespace cmachine
