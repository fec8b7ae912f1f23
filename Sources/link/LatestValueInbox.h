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

/** A DatagramInbox that keeps what it reads in a table of the latest value
    per place, which the message thread takes whole.

    The receiving thread collects a batch of reports without locking, stores
    them into the table under the lock at each hand-over and wakes the message
    thread only when the table changed; the message thread swaps the table for
    the empty one and applies what waited. However much arrives while the
    message thread is held up, what waits is bounded by the table, and the
    freshest value of each place is the one that waits.

    When the link turns to another target it closes the inbox and forgets
    what waits (forgetWaiting): what the former target sent is never applied
    afterwards, not even what the message thread is applying at that moment,
    whose consumer asks isHandingCurrent() before it applies each report.

    Table provides bool store (const Report&) noexcept, true when it changed
    the table, isEmpty(), and takeAll (consumer), which applies and clears
    every entry. */
template <typename Table, typename Report, typename Consumer>
class LatestValueInbox : public DatagramInbox,
                         private juce::AsyncUpdater
{
public:
    ~LatestValueInbox() override
    {
        close();
        cancelPendingUpdate();
    }

    /** Drops what was read and waits for the message thread, and marks what
        the message thread is applying as stale. Call it with the receiving
        thread stopped (after close()), before the inbox opens for another
        target. Any thread. */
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

protected:
    /** The consumer is called on the message thread with what waited. */
    LatestValueInbox (const juce::String& name, int receiveBufferSize, Consumer consumerToUse)
        : DatagramInbox (name, receiveBufferSize),
          consumer (std::move (consumerToUse))
    {
        reading.reserve (batchSize);
    }

    /** Keeps a report that read() made until the next hand-over. A batch
        that is full is handed over first, so that it never grows beyond what
        was reserved, however many reports one datagram makes. */
    void keep (const Report& report)
    {
        keepRoomFor (1);
        reading.push_back (report);
    }

    /** Hands the batch over first when fewer than count more reports fit in
        it, so that the reports of one datagram (a bundle) are handed over
        together. */
    void keepRoomFor (std::size_t count)
    {
        if (reading.capacity() - reading.size() < count)
            handOver();
    }

private:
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
    std::vector<Report> reading; // the receiving thread's only

    std::mutex tableLock;
    Table arrived; // guarded by tableLock
    Table handing; // the message thread's only
    // Counts the forgetWaiting() calls; the count when the table now being
    // applied was taken.
    std::atomic<std::uint64_t> generation { 0 };
    std::uint64_t handingGeneration = 0; // the message thread's only
};

} // namespace cmachine
