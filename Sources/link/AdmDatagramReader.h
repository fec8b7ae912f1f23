#pragma once

#include "link/AdmAddressSpace.h"
#include "link/MatchingBudget.h"
#include "link/OscPacketReader.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace cmachine
{

/** How the ADM-OSC inbox reads a datagram: a bundle taken apart into its
    messages (OscPacketReader), each read as ADM-OSC (AdmAddressSpace,
    matching patterns within the thread's MatchingBudget), what it drops,
    clamps or does not use counted, and what it takes kept as reports. */
class AdmDatagramReader
{
public:
    using Report = AdmAddressSpace::Report;

    /** On the thread that delivers the datagrams; the counts may be read on any thread. */
    void read (const std::uint8_t* data, std::size_t size, std::vector<Report>& batch);

    /** Messages from the sources that were dropped: datagrams that were no
        OSC message or bundle (one each), and messages that were malformed,
        broke ADM-OSC's rules, carried a value that is not finite, came
        beyond the messages a datagram may carry, or held a pattern while the
        matching budget was spent. */
    std::uint64_t getMessagesDropped() const noexcept { return messagesDropped.load(); }

    /** Of the messages dropped, those whose pattern the matching budget had no time for. */
    std::uint64_t getMessagesOverBudget() const noexcept { return messagesOverBudget.load(); }

    /** Messages taken with a value clamped into its range. */
    std::uint64_t getMessagesClamped() const noexcept { return messagesClamped.load(); }

    /** Messages of ADM-OSC that nothing here takes (AdmAddressSpace). */
    std::uint64_t getMessagesNotUsed() const noexcept { return messagesNotUsed.load(); }

    /** The bytes of the datagrams that held a query that was taken, so far. */
    std::uint64_t getBytesAsked() const noexcept { return bytesAsked.load(); }

    static constexpr std::size_t mostReportsPerDatagram = OscPacketReader::mostMessages;

private:
    /** True when the message was a query that was taken. */
    bool readMessage (const OscPacketReader::Span& span, std::vector<Report>& batch);

    OscPacketReader::Messages messages; // the delivering thread's only
    MatchingBudget matchingBudget;      // the delivering thread's only
    std::atomic<std::uint64_t> messagesDropped { 0 }, messagesClamped { 0 }, messagesNotUsed { 0 }, messagesOverBudget { 0 };
    std::atomic<std::uint64_t> bytesAsked { 0 };
};

} // namespace cmachine
