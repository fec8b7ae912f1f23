#pragma once

#include "discovery/SocketLibrary.h"
#include "transport/SendingSocket.h"

#include <cstdint>
#include <memory>
#include <vector>

#ifndef _WIN32
#include "discovery/SocketAddress.h"

#include <sys/socket.h>
#endif

namespace cmachine
{

/** A UDP socket over IPv4 for sending only, bound to a port that the system
    chooses, that never blocks its thread. It is not allowed to broadcast:
    a target that is a broadcast address is refused by the system.

    On Linux the datagrams go out with one call (sendmmsg) for up to
    datagramsPerCall of them, and each run of datagrams of one size (the last
    of a run may be shorter) leaves as one buffer that the system cuts into
    those datagrams (UDP segmentation offload), which is what costs least per
    datagram (BENCHMARKS.md, the sending batch); the socket is connected to
    its destination, which spares the system a route look-up per datagram.
    Elsewhere (Winsock has no such call) one call a datagram. */
class UdpSendingSocket : public SendingSocket
{
public:
    /** Nothing when the system gives no socket. */
    static std::unique_ptr<UdpSendingSocket> open (std::size_t callSize = datagramsPerCall);

    ~UdpSendingSocket() override;

    UdpSendingSocket (const UdpSendingSocket&) = delete;
    UdpSendingSocket& operator= (const UdpSendingSocket&) = delete;

    Outcome send (const SocketAddress& destination, const ByteView* datagrams, std::size_t count) override;
    void waitUntilWritable (int timeoutMs) override;

    /** The send buffer asked for, which the system limits: room for a whole
        tick on its way through a slow interface. */
    static constexpr int sendBufferBytes = 1 << 20;

private:
#ifdef _WIN32
    using Handle = std::uintptr_t;
#else
    using Handle = int;
#endif
    UdpSendingSocket (Handle handleToUse, std::size_t callSize);

    /** Whether the error says that the socket takes no more for now; then
        the outcome says so. */
    bool holdsBack (int error, Outcome& outcome) noexcept;

#if defined(__linux__)
    struct Runs
    {
        std::size_t count = 0;     ///< the call's headers, one per run
        std::size_t datagrams = 0; ///< the datagrams they carry
    };

    bool connectTo (const SocketAddress& destination);
    Runs prepareRuns (const SocketAddress& destination, const ByteView* datagrams, std::size_t count);
    std::size_t datagramsIn (std::size_t runs) const noexcept;
#endif

    SocketLibrary library;
    Handle handle;
    const std::size_t perCall;
    // The system's buffers were full, not the socket's: waiting for the
    // socket would end at once, so the wait is a pause.
    bool outOfBuffers = false;
#if defined(__linux__)
    struct Segmenting
    {
        alignas (cmsghdr) unsigned char control[CMSG_SPACE (sizeof (std::uint16_t))];
    };

    SocketAddress connectedTo;
    bool connected = false;
    bool segmenting = true; // until the system or the route refuses it
    std::vector<mmsghdr> headers;
    std::vector<iovec> parts;
    std::vector<Segmenting> segments;
    std::vector<std::size_t> runLengths;
#endif
};

} // namespace cmachine
