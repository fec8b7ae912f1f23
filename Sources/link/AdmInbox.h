#pragma once

#include "link/AdmReportTable.h"
#include "link/LatestValueInbox.h"
#include "link/OscPacketReader.h"

#include <atomic>
#include <cstdint>
#include <functional>

namespace cmachine
{

using AdmReportConsumer = std::function<void (int objectNumber, const AdmReportTable::Entry&)>;

/** Receives ADM-OSC messages and queries on the listen port and hands them,
    merged per object, to the message thread.

    Works as the renderer's inbox does: its thread reads each datagram from
    the ADM target's host (or, when the target is this computer, from this
    computer), takes a bundle apart into its messages (OscPacketReader), reads
    each as ADM-OSC (AdmAddressSpace, matching patterns within the thread's
    MatchingBudget), counts what it dropped, clamped or does not use, and
    merges what it takes into an AdmReportTable; the message thread takes the
    whole table in one go. A flood therefore grows nothing,
    and what waits is the latest value of each kind for each object. */
class AdmInbox : public LatestValueInbox<AdmReportTable, AdmAddressSpace::Report, AdmReportConsumer>
{
public:
    using Consumer = AdmReportConsumer;

    /** The consumer is called on the message thread, once for each object
        that something waits for. */
    explicit AdmInbox (Consumer consumer);
    ~AdmInbox() override;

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

    static constexpr int receiveBufferBytes = 1024 * 1024;

private:
    void read (const std::uint8_t* data, std::size_t size) override;
    /** True when the message was a query that was taken. */
    bool readMessage (const OscPacketReader::Span& span);

    OscPacketReader::Messages messages; // the receiving thread's only
    MatchingBudget matchingBudget;      // the receiving thread's only
    std::atomic<std::uint64_t> messagesDropped { 0 }, messagesClamped { 0 }, messagesNotUsed { 0 }, messagesOverBudget { 0 };
    std::atomic<std::uint64_t> bytesAsked { 0 };
};

} // namespace cmachine
