#pragma once

#include "transport/DatagramBatch.h"
#include "transport/HostLookup.h"
#include "transport/OscBundleWriter.h"
#include "transport/SendingSocket.h"

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace cmachine
{

class TargetResolver;

/** A link's sending thread: the tick decides what goes out and posts it here,
    the thread sends it, so that neither the tick's thread (the host's GUI
    thread on most systems) nor the link's lock ever waits for the network.

    The tick posts its messages and hands them over at its end; the thread
    wakes, sends them in their order through its socket (in batches, see
    UdpSendingSocket), and sleeps again while nothing waits. It also finds
    where to send: a host name is looked up on its own (TargetResolver), and
    what a tick hands over for a name being looked up waits for the answer.

    Never a backlog: while the thread has not sent what an older tick handed
    over (a slow or stalled interface, a name still being looked up), a newer
    tick's message replaces every older one with the same OSC address, that is
    for the same object and kind of value (DatagramBatch), and the replaced
    ones are counted. What waits is at most one tick's worth of each address.

    With bundling, each run of waiting messages leaves in OSC bundles of at
    most one network packet (OscBundleWriter), in their order.

    Posting and handing over are the producer's, one thread at a time (the
    tick, under its link's lock); the rest may be called from any thread. Its
    buffers grow to the largest tick and are kept: a steady tick allocates
    nothing. The thread ends with the sender. */
class DatagramSender
{
public:
    using SocketOpener = std::function<std::unique_ptr<SendingSocket>()>;

    /** The thread gets the name (at most 15 characters), and for each
        target a new socket from the opener. */
    explicit DatagramSender (std::string threadName, SocketOpener openSocket = openUdpSocket,
                             HostLookup::Starter startLookup = HostLookup::start);
    ~DatagramSender();

    DatagramSender (const DatagramSender&) = delete;
    DatagramSender& operator= (const DatagramSender&) = delete;

    /** Sends from now on to this host (an IPv4 address or a host name; empty
        for none) and port, through a new socket; what still waits for the
        former target is dropped. Never waits on the network. */
    void setTarget (const std::string& host, std::uint16_t port, bool bundling = false);

    /** Keeps a copy of the message for the next handOver(). False, and
        nothing kept, when it cannot go: no socket, no target, a name that
        was not found (see TargetResolver), or no room (DatagramBatch). */
    bool post (ByteView message);

    /** Gives the thread what was posted since the last hand-over. */
    void handOver();

    /** Waits at most the limit until the thread has sent, or given up on,
        everything handed over; true when it has. */
    bool waitUntilSent (std::chrono::milliseconds limit);

    /** Where the target was found, in network byte order (0 while nowhere),
        a count that changes whenever that does, and whether the target is a
        name that was not found (or text that is no name). */
    struct Resolution
    {
        std::uint32_t address = 0;
        std::uint64_t revision = 0;
        bool notFound = false;
    };

    Resolution getResolution() const noexcept;

    struct Statistics
    {
        std::uint64_t sent = 0;     ///< datagrams that left whole (a bundle is one)
        std::uint64_t failed = 0;   ///< datagrams the system refused
        std::uint64_t replaced = 0; ///< messages a newer tick's with their address replaced before they left
        std::uint64_t dropped = 0;  ///< messages for a former target, for a name not found, or beyond the room
    };

    Statistics getStatistics() const noexcept;

    /** The bytes of what was handed over and has not left yet. */
    std::size_t getWaitingBytes();

    static std::unique_ptr<SendingSocket> openUdpSocket();

    /** How long the thread waits at most for a full socket before it looks
        at what waits again. */
    static constexpr int writableWaitMs = 20;

private:
    void run();
    void takeTarget();
    void publishResolution();
    void dropWaiting();
    bool sendWaiting (std::unique_lock<std::mutex>& guard);
    std::size_t sendAll (SendingSocket& out, const SocketAddress& destination);
    std::size_t nextDatagrams (std::size_t first);
    void count (std::atomic<std::uint64_t>& counter, std::size_t amount) noexcept;

    const std::string threadName;
    const SocketOpener openSocket;

    // The producer's own.
    DatagramBatch filling;

    std::mutex lock;
    std::condition_variable wakeUp; // the thread sleeps on it
    std::condition_variable idle;   // waitUntilSent() waits on it
    // Guarded by lock.
    DatagramBatch waiting;
    DatagramBatch spare;                   // where merges are made
    std::unique_ptr<SendingSocket> socket; // replaced by the thread alone
    std::string targetHost;
    std::uint16_t targetPort = 0;
    bool targetBundling = false;
    std::uint64_t targetRevision = 0;
    bool stopping = false;
    bool busy = false; // the thread sends what it took

    // The thread's own. The resolver, with the system's socket addresses, is
    // kept out of this header, which the links include.
    std::unique_ptr<TargetResolver> resolver;
    std::uint64_t takenRevision = 0;
    bool bundling = false;
    DatagramBatch sending;
    // One call's datagrams, and where in sending each one's messages start.
    std::array<ByteView, SendingSocket::datagramsPerCall> views {};
    std::array<std::size_t, SendingSocket::datagramsPerCall + 1> firstMessageOf {};
    std::vector<OscBundleWriter> bundles;

    std::atomic<bool> accepting { false };
    std::atomic<std::uint32_t> resolvedAddress { 0 };
    std::atomic<std::uint64_t> resolutionRevision { 0 };
    std::atomic<bool> targetNotFound { false };
    std::atomic<std::uint64_t> sentCount { 0 };
    std::atomic<std::uint64_t> failedCount { 0 };
    std::atomic<std::uint64_t> replacedCount { 0 };
    std::atomic<std::uint64_t> droppedCount { 0 };

    std::thread thread; // last: it starts once everything above exists
};

} // namespace cmachine
