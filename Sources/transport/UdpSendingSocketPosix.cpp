/*
 * Sends datagrams over a non-blocking IPv4 UDP socket. On Linux, send() has prepareRuns() group
 * the datagrams still to go into runs, hands the runs to one sendmmsg() and starts again from the
 * first that did not leave; elsewhere it calls sendto() for each datagram. Both versions pass
 * errors to holdsBack(), which ends the call when buffers are full and notes in outOfBuffers which
 * kind of wait waitUntilWritable() must make. The vectors sized in the constructor are reused by
 * each call.
 */
#include "transport/UdpSendingSocket.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/udp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <chrono>
#include <thread>

namespace cmachine
{

std::unique_ptr<UdpSendingSocket> UdpSendingSocket::open (std::size_t callSize)
{
    const auto handle = socket (AF_INET, SOCK_DGRAM, IPPROTO_UDP);

    if (handle < 0)
        return nullptr;

    // Owns the handle from here on, so that the failure return below closes it too.
    std::unique_ptr<UdpSendingSocket> result (new UdpSendingSocket (handle, callSize));
    const auto flags = fcntl (handle, F_GETFL, 0);
    // The result is not checked: a smaller buffer only makes send() stop sooner.
    setsockopt (handle, SOL_SOCKET, SO_SNDBUF, &sendBufferBytes, sizeof (sendBufferBytes));
    fcntl (handle, F_SETFD, FD_CLOEXEC);
    // Address 0 and port 0: every local interface, and a port of the system's choice.
    const auto local = SocketAddress::ipv4 (0, 0);

    if (flags < 0 || fcntl (handle, F_SETFL, flags | O_NONBLOCK) != 0
        || bind (handle, local.get(), static_cast<socklen_t> (local.length())) != 0)
        return nullptr;

    return result;
}

UdpSendingSocket::UdpSendingSocket (Handle handleToUse, std::size_t callSize)
    : handle (handleToUse),
      perCall (std::max<std::size_t> (callSize, 1))
{
#if defined(__linux__)
    headers.resize (perCall);
    parts.resize (perCall);
    segments.resize (perCall);
    runLengths.resize (perCall);
#endif
}

UdpSendingSocket::~UdpSendingSocket()
{
    ::close (handle);
}

#if defined(__linux__)

namespace
{
// What the system cuts one buffer into at most, in every kernel that cuts.
constexpr std::size_t mostSegments = 64;
// A run's buffer stays one IPv4 datagram's worth.
constexpr std::size_t mostRunBytes = 60000;
} // namespace

// Connecting a UDP socket sends nothing, it only fixes the destination. After a failure connected
// is false, so the next call tries again even for the same destination.
bool UdpSendingSocket::connectTo (const SocketAddress& destination)
{
    if (connected && connectedTo.ipv4Address() == destination.ipv4Address() && connectedTo.port() == destination.port())
        return true;

    connected = ::connect (handle, destination.get(), static_cast<socklen_t> (destination.length())) == 0;
    connectedTo = destination;
    return connected;
}

// Fills headers, parts, segments and runLengths from their start for one sendmmsg(), with at most
// perCall datagrams. The headers point into these vectors and into the caller's data, so both must
// stay put until the call returns.
UdpSendingSocket::Runs UdpSendingSocket::prepareRuns (const SocketAddress& destination, const ByteView* datagrams, std::size_t count)
{
    Runs runs;
    // When connecting fails, each header names the destination itself, and the send reports what
    // is wrong with it.
    const auto addressed = ! connectTo (destination);
    auto* target = const_cast<sockaddr*> (destination.get());

    while (runs.datagrams < count && runs.datagrams < perCall)
    {
        // A run: datagrams of the first one's size, the last of them perhaps shorter.
        const auto first = runs.datagrams;
        const auto size = datagrams[first].size;
        auto length = std::size_t { 1 };
        auto bytes = size;

        // A shorter datagram closes its run, since the system cuts at equal steps and only the
        // last piece may be short: sizes 100, 100, 60, 100 make a run of three and a run of one. A
        // datagram above mostRunBytes still goes, alone.
        while (segmenting && first + length < count && first + length < perCall && length < mostSegments
               && datagrams[first + length].size <= size && datagrams[first + length - 1].size == size
               && bytes + datagrams[first + length].size <= mostRunBytes)
            bytes += datagrams[first + length++].size;

        for (std::size_t i = 0; i < length; ++i)
            parts[first + i] = { const_cast<std::uint8_t*> (datagrams[first + i].data), datagrams[first + i].size };

        auto& header = headers[runs.count].msg_hdr;
        header = {};
        header.msg_name = addressed ? target : nullptr;
        header.msg_namelen = addressed ? static_cast<socklen_t> (destination.length()) : 0;
        header.msg_iov = &parts[first];
        header.msg_iovlen = length;

        // A run of one needs no cutting, so it goes without a control message.
        if (length > 1)
        {
            auto& control = segments[runs.count].control;
            header.msg_control = control;
            header.msg_controllen = sizeof (control);
            auto* message = CMSG_FIRSTHDR (&header);
            message->cmsg_level = SOL_UDP;
            message->cmsg_type = UDP_SEGMENT;
            message->cmsg_len = CMSG_LEN (sizeof (std::uint16_t));
            // Fits 16 bits: a run of two or more holds at most mostRunBytes, so its first datagram
            // is no larger.
            const auto segmentSize = static_cast<std::uint16_t> (size);
            std::memcpy (CMSG_DATA (message), &segmentSize, sizeof (segmentSize));
        }

        runLengths[runs.count++] = length;
        runs.datagrams += length;
    }

    return runs;
}

// Turns the number of headers sendmmsg() accepted into datagrams: runs of 3 and 1 with two
// accepted give 4.
std::size_t UdpSendingSocket::datagramsIn (std::size_t runs) const noexcept
{
    std::size_t datagrams = 0;

    for (std::size_t run = 0; run < runs; ++run)
        datagrams += runLengths[run];

    return datagrams;
}

UdpSendingSocket::Outcome UdpSendingSocket::send (const SocketAddress& destination, const ByteView* datagrams, std::size_t count)
{
    Outcome outcome;
    outOfBuffers = false;
    auto triedAgain = false;

    while (outcome.sent + outcome.failed < count)
    {
        const auto first = outcome.sent + outcome.failed;
        const auto runs = prepareRuns (destination, datagrams + first, count - first);
        const auto result = sendmmsg (handle, headers.data(), static_cast<unsigned> (runs.count), 0);

        if (result > 0)
        {
            // Fewer runs than offered may have left; the next pass prepares the rest anew. An
            // error comes back only when the first run did not leave, which is why the code below
            // looks at runLengths[0].
            outcome.sent += datagramsIn (static_cast<std::size_t> (result));
            triedAgain = false;
            continue;
        }

        const auto error = errno;

        if (error == EINTR)
            continue;

        if (holdsBack (error, outcome))
            return outcome;

        // A route or a device that cannot cut buffers: one call a datagram
        // from now on.
        if (runLengths[0] > 1 && (error == EIO || error == EINVAL || error == ENOPROTOOPT))
        {
            // Nothing is counted as failed: the next pass prepares the same datagrams as runs of
            // one, and so do later calls, as this is not set back.
            segmenting = false;
            continue;
        }

        // A connected socket reports an error about an earlier datagram (the
        // target's port closed) with the next send, which leaves nothing:
        // the run is tried once more.
        if (! triedAgain)
        {
            triedAgain = true;
            continue;
        }

        // Refused (an unreachable network, a broadcast address); the rest may still go.
        outcome.failed += runLengths[0];
        // The next run gets its own second try.
        triedAgain = false;
    }

    return outcome;
}

#else

// The socket is not connected here, so each datagram names its destination, and a refused one is
// counted and passed over.
UdpSendingSocket::Outcome UdpSendingSocket::send (const SocketAddress& destination, const ByteView* datagrams, std::size_t count)
{
    Outcome outcome;
    outOfBuffers = false;

    while (outcome.sent + outcome.failed < count)
    {
        const auto& datagram = datagrams[outcome.sent + outcome.failed];
        const auto result = sendto (handle, datagram.data, datagram.size, 0, destination.get(), static_cast<socklen_t> (destination.length()));

        if (result >= 0)
        {
            ++outcome.sent;
            continue;
        }

        const auto error = errno;

        if (error == EINTR)
            continue;

        if (holdsBack (error, outcome))
            return outcome;

        ++outcome.failed;
    }

    return outcome;
}

#endif

bool UdpSendingSocket::holdsBack (int error, Outcome& outcome) noexcept
{
    // The socket's buffer, or the system's, is full for now: what is left
    // goes once there is room.
    if (error != EAGAIN && error != EWOULDBLOCK && error != ENOBUFS)
        return false;

    // Only ENOBUFS sets this; after the other two, poll() can tell when the socket has room.
    outOfBuffers = error == ENOBUFS;
    outcome.wouldBlock = true;
    return true;
}

void UdpSendingSocket::waitUntilWritable (int timeoutMs)
{
    if (outOfBuffers)
    {
        // The pause is at most 5 ms, or timeoutMs if that is shorter: 20 gives 5, and 2 gives 2.
        std::this_thread::sleep_for (std::chrono::milliseconds (std::min (timeoutMs, 5)));
        return;
    }

    pollfd watched { handle, POLLOUT, 0 };

    while (poll (&watched, 1, timeoutMs) < 0 && errno == EINTR)
        continue;
}

} // namespace cmachine
