#pragma once

#include "link/DatagramInbox.h"
#include "link/ReportFreshness.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <utility>
#include <vector>

namespace cmachine
{

/** A UDP inbox that keeps what it reads in a table of the latest value per
    place, which the message thread takes whole.

    The thread that delivers to its DatagramInbox (the session's) hands it
    each datagram, which its Reader turns into reports appended to a batch,
    without locking; at each hand-over the batch goes into the table under
    the lock, and the message thread is woken only when the table changed;
    the message thread swaps the table for the empty one and hands each
    report that waited to the consumer. However much
    arrives while the message thread is held up, what waits is bounded by the
    table, and the freshest value of each place is the one that waits. Each
    step hands on to the next and never calls back.

    When the link turns to another target it closes the inbox and forgets
    what waits (forgetWaiting): what the former target sent is never applied
    afterwards, not even what the message thread is applying at that moment,
    whose consumer asks isHandingCurrent() before it applies each report.

    Reader provides the Report type, mostReportsPerDatagram, and read (data,
    size, batch), which appends at most that many reports to the batch. Table
    provides bool store (const Report&) noexcept, true when it changed the
    table, isEmpty(), and takeAll (consumer), which applies and clears every
    entry. */
template <typename Reader, typename Table, typename ConsumerFunction>
class LatestValueInbox : private DatagramReader,
                         private juce::AsyncUpdater
{
public:
    using Report = typename Reader::Report;
    using Consumer = ConsumerFunction;

    /** The consumer is called on the message thread with what waited. */
    explicit LatestValueInbox (Consumer consumerToUse)
        : consumer (std::move (consumerToUse))
    {
        reading.reserve (DatagramInbox::batchSize);
    }

    ~LatestValueInbox() override
    {
        close();
        cancelPendingUpdate();
    }

    LatestValueInbox (const LatestValueInbox&) = delete;
    LatestValueInbox& operator= (const LatestValueInbox&) = delete;

    /** Takes the datagrams that deliver() brings, until close(). */
    void openForDeliveries() { datagrams.openForDeliveries(); }

    /** Datagrams that the computer's session received for this inbox. */
    void deliver (const RelayedDatagram* delivered, std::size_t count) { datagrams.deliver (delivered, count); }

    /** Takes no more deliveries; none reaches the inbox after. */
    void close() { datagrams.close(); }

    /** From now on, only datagrams from these sources are read; until the
        first call, none is. Any thread. */
    void acceptFrom (const AcceptedSources& sources) { datagrams.acceptFrom (sources); }

    /** How many datagrams came from elsewhere and were dropped unread. */
    std::uint64_t getDatagramsFromStrangers() const noexcept { return datagrams.getDatagramsFromStrangers(); }

    /** What reads the datagrams, and counts what it drops. */
    const Reader& getReader() const noexcept { return reader; }

    /** Drops what was read and waits for the message thread, and marks what
        the message thread is applying as stale. Call it with deliveries
        stopped (after close()), before the inbox opens for another target.
        Any thread. */
    void forgetWaiting()
    {
        const std::lock_guard<std::mutex> guard (tableLock);
        arrived.takeAll ([] (auto&&...) {});
        generation.fetch_add (1);
    }

    /** For the consumer, while it runs: whether what it was handed was read
        after the last forgetWaiting(). Ask it under the lock under which the
        owner calls forgetWaiting(), so that none comes between the answer and
        the use of the report. */
    bool isHandingCurrent() const noexcept { return handingGeneration == generation.load(); }

    /** For the consumer, while it runs: the same question, for whoever the
        consumer hands what it was handed to. */
    ReportFreshness getHandingFreshness() const noexcept { return { generation, handingGeneration }; }

    /** Whether reports wait to be handed to the message thread. */
    bool hasWaiting()
    {
        const std::lock_guard<std::mutex> guard (tableLock);
        return ! arrived.isEmpty();
    }

private:
    static_assert (Reader::mostReportsPerDatagram <= DatagramInbox::batchSize, "the reports of one datagram fit one batch");

    void read (const std::uint8_t* data, std::size_t size) override
    {
        // The reports of one datagram (a bundle) go to the message thread
        // together, and the batch never grows beyond what was reserved.
        if (reading.capacity() - reading.size() < Reader::mostReportsPerDatagram)
            handOver();

        reader.read (data, size, reading);
    }

    void handOver() override
    {
        auto kept = false;

        {
            const std::lock_guard<std::mutex> guard (tableLock);

            for (const auto& report : reading)
                kept = arrived.store (report) || kept;
        }

        reading.clear();

        if (kept)
            triggerAsyncUpdate();
    }

    void handleAsyncUpdate() override
    {
        {
            const std::lock_guard<std::mutex> guard (tableLock);
            std::swap (arrived, handing);
            handingGeneration = generation.load();
        }

        handing.takeAll (consumer);
    }

    const Consumer consumer;
    Reader reader;               // the delivering thread's, but for its counters
    std::vector<Report> reading; // the delivering thread's only

    std::mutex tableLock;
    Table arrived; // guarded by tableLock
    Table handing; // the message thread's only
    // Counts the forgetWaiting() calls; the count when the table now being
    // applied was taken.
    std::atomic<std::uint64_t> generation { 0 };
    std::uint64_t handingGeneration = 0; // the message thread's only

    // Last, so that it is built once everything it hands datagrams to is.
    DatagramInbox datagrams { *this };
};

} // namespace cmachine
