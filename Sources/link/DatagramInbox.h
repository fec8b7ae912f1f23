#pragma once

#include "link/AcceptedSources.h"
#include "link/DatagramReader.h"
#include "link/WakeableWait.h"
#include "session/SessionMessage.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace cmachine
{

/** A UDP port with a thread of its own that reads every datagram that waits,
    without allocating, and hands each one from its sources to its reader
    (DatagramReader), which never calls back.

    It listens on every interface but reads only datagrams from its sources
    (AcceptedSources); everything else is dropped unread and counted. What the
    reader reads it keeps on the thread and gives up in handOver(), after at
    most batchSize datagrams and whenever none waits any more, so that a flood
    is handed over in bounded steps and a lone datagram at once.
    Between two datagrams the thread looks at its stop request: close() waits
    for one datagram's reading at most, however fast a sender keeps sending.

    The socket's receive buffer is raised, so that a burst waits in the socket
    rather than being dropped while the thread is not running.

    Instead of a socket of its own, an inbox may take the datagrams that
    another thread receives for it: the computer's session holds the
    renderer's port for every host process and hands on what arrives there.
    They pass the same check of their sources and are handed over the same way.

    Its owner closes it before the reader goes away, so that the thread has
    ended, and no delivery is in progress, by then. */
class DatagramInbox : private juce::Thread
{
public:
    /** The thread takes the name; the receive buffer is raised to the size. */
    DatagramInbox (const juce::String& name, int receiveBufferBytes, DatagramReader& reader);
    ~DatagramInbox() override;

    DatagramInbox (const DatagramInbox&) = delete;
    DatagramInbox& operator= (const DatagramInbox&) = delete;

    /** Binds to the port on every interface and starts receiving; false when
        the port cannot be bound. */
    bool open (int port);

    /** Takes the datagrams that deliver() brings instead of a socket's, until close(). */
    void openForDeliveries();

    /** Datagrams received for the inbox elsewhere: each one from the inbox's
        sources is read, then what they made is handed over, as if they had
        arrived on the inbox's own socket. One thread at a time; dropped while
        the inbox does not take deliveries. */
    void deliver (const RelayedDatagram* datagrams, std::size_t count);

    /** Stops receiving and closes the socket; once it returns, no delivery
        reaches the reader until the inbox opens again. */
    void close();

    /** From now on, only datagrams from these sources are read; until the
        first call, none is. Any thread. */
    void acceptFrom (const AcceptedSources& sources);

    /** How many datagrams came from elsewhere and were dropped unread. */
    std::uint64_t getDatagramsFromStrangers() const noexcept { return datagramsFromStrangers.load(); }

    /** The most datagrams read between two hand-overs. */
    static constexpr std::size_t batchSize = 1024;

private:
    void run() override;
    void readWaitingDatagrams();
    bool isFromSource (std::uint32_t source);

    const int receiveBufferBytes;
    DatagramReader& reader;
    std::unique_ptr<juce::DatagramSocket> socket;
    std::vector<std::uint8_t> datagram; // the thread's only
    WakeableWait wait;

    std::mutex deliveryLock;
    bool takesDeliveries = false; // guarded by deliveryLock

    std::mutex sourcesLock;
    AcceptedSources sources; // guarded by sourcesLock
    std::atomic<std::uint64_t> datagramsFromStrangers { 0 };
};

} // namespace cmachine
