#pragma once

#include "link/IncomingReport.h"
#include "link/LatestReportTable.h"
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

/** Receives the renderer's messages on the plug-in's port and hands the
    latest of each kind to the message thread.

    Its thread ("JUCE OSC server") reads every datagram that waits, reads each
    as a report (OscDatagramReader, which drops what is not a valid message,
    and bundles), and keeps it in a LatestReportTable in place of the waiting
    report of its object, kind and layer; the message thread takes the whole
    table in one go. JUCE's receiver decoded each datagram into allocated
    strings and posted one message per datagram to the message thread, whose
    queue slows down as it grows: together that lost reports at a fraction of
    the rate a renderer with many objects can send.

    While the message thread is held up (a modal dialog, a host busy loading)
    a flood therefore grows nothing, the latest values are the ones that wait,
    and the catch-up afterwards applies at most one report per place.

    The socket's receive buffer is raised too, so that a burst of reports waits
    in the socket rather than being dropped while the thread is not running.

    It listens on every interface but reads only datagrams from the renderer's
    sources (RendererSources); everything else is dropped unread and counted. */
class RendererInbox : private juce::Thread,
                      private juce::AsyncUpdater
{
public:
    using Consumer = std::function<void (const IncomingReport&)>;

    /** The consumer is called on the message thread, once for each report
        handed over. */
    explicit RendererInbox (Consumer consumer);
    ~RendererInbox() override;

    RendererInbox (const RendererInbox&) = delete;
    RendererInbox& operator= (const RendererInbox&) = delete;

    /** Binds to the port on every interface and starts receiving; false when
        the port cannot be bound. */
    bool open (int port);

    /** Stops receiving and closes the socket. Reports already received are
        still handed over. */
    void close();

    /** From now on, only datagrams from these sources are read; until the
        first call, none is. Any thread. */
    void acceptReportsFrom (const RendererSources& sources);

    /** How many datagrams came from elsewhere and were dropped. */
    std::uint64_t getDatagramsFromStrangers() const noexcept { return datagramsFromStrangers.load(); }

    static constexpr int receiveBufferBytes = 4 * 1024 * 1024;

private:
    void run() override;
    void readWaitingDatagrams();
    bool isFromRenderer (std::uint32_t source);
    void handleAsyncUpdate() override;

    const Consumer consumer;
    std::unique_ptr<juce::DatagramSocket> socket;
    std::vector<std::uint8_t> datagram;  // the thread's only
    std::vector<IncomingReport> reading; // the thread's only

    std::mutex sourcesLock;
    RendererSources sources; // guarded by sourcesLock
    std::atomic<std::uint64_t> datagramsFromStrangers { 0 };

    std::mutex tableLock;
    LatestReportTable arrived; // guarded by tableLock
    LatestReportTable handing; // the message thread's only
};

} // namespace cmachine
