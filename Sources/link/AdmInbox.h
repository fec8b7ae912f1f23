#pragma once

#include "link/AdmReportTable.h"
#include "link/LatestValueInbox.h"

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
    computer) strictly (AdmAddressSpace), counts what breaks the rules, and
    merges what passes into an AdmReportTable; the message thread takes the
    whole table in one go. A flood therefore grows nothing, and what waits is
    the latest value of each kind for each object. */
class AdmInbox : public LatestValueInbox<AdmReportTable, AdmAddressSpace::Report, AdmReportConsumer>
{
public:
    using Consumer = AdmReportConsumer;

    /** The consumer is called on the message thread, once for each object
        that something waits for. */
    explicit AdmInbox (Consumer consumer);
    ~AdmInbox() override;

    /** Datagrams from the sources that were not valid OSC messages, or broke
        ADM-OSC's rules as this plug-in hears them. */
    std::uint64_t getMessagesIgnored() const noexcept { return messagesIgnored.load(); }

    static constexpr int receiveBufferBytes = 1024 * 1024;

private:
    void read (const std::uint8_t* data, std::size_t size) override;

    std::atomic<std::uint64_t> messagesIgnored { 0 };
};

} // namespace cmachine
