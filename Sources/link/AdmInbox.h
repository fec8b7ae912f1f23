#pragma once

#include "link/AdmReportTable.h"
#include "link/RendererSources.h"

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace cmachine
{

/** Receives ADM-OSC messages and queries on the listen port and hands them,
    merged per object, to the message thread.

    Works as the renderer's inbox does: its thread reads every datagram that
    waits, without allocating, drops and counts those from anyone but the ADM
    target's host (or, when the target is this computer, from anyone but this
    computer), reads the rest strictly (AdmAddressSpace), counts what breaks
    the rules, and merges what passes into an AdmReportTable; the message
    thread takes the whole table in one go. A flood therefore grows nothing,
    and what waits is the latest value of each kind for each object. */
class AdmInbox : private juce::Thread,
                 private juce::AsyncUpdater
{
public:
    using Consumer = std::function<void (int objectNumber, const AdmReportTable::Entry&)>;

    /** The consumer is called on the message thread, once for each object
        that something waits for. */
    explicit AdmInbox (Consumer consumer);
    ~AdmInbox() override;

    AdmInbox (const AdmInbox&) = delete;
    AdmInbox& operator= (const AdmInbox&) = delete;

    /** Binds to the port on every interface and starts receiving; false when
        the port cannot be bound. */
    bool open (int port);

    /** Stops receiving and closes the socket. */
    void close();

    /** From now on, only datagrams from these sources are read; until the
        first call, none is. Any thread. */
    void acceptFrom (const RendererSources& sources);

    /** Datagrams from elsewhere than the sources, dropped unread. */
    std::uint64_t getDatagramsFromStrangers() const noexcept { return datagramsFromStrangers.load(); }

    /** Datagrams from the sources that were not valid OSC messages, or broke
        ADM-OSC's rules as this plug-in hears them. */
    std::uint64_t getMessagesIgnored() const noexcept { return messagesIgnored.load(); }

    static constexpr int receiveBufferBytes = 1024 * 1024;

private:
    void run() override;
    void readWaitingDatagrams();
    bool isFromSource (std::uint32_t source);
    void read (long size);
    void handOver();
    void handleAsyncUpdate() override;

    const Consumer consumer;
    std::unique_ptr<juce::DatagramSocket> socket;
    std::vector<std::uint8_t> datagram;           // the thread's only
    std::vector<AdmAddressSpace::Report> reading; // the thread's only

    std::mutex sourcesLock;
    RendererSources sources; // guarded by sourcesLock
    std::atomic<std::uint64_t> datagramsFromStrangers { 0 };
    std::atomic<std::uint64_t> messagesIgnored { 0 };

    std::mutex tableLock;
    AdmReportTable arrived; // guarded by tableLock
    AdmReportTable handing; // the message thread's only
};

} // namespace cmachine
