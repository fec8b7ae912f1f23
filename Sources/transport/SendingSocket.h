#pragma once

#include "discovery/ByteView.h"

#include <cstddef>

namespace cmachine
{

class SocketAddress;

/** What a sending thread (DatagramSender) sends its datagrams through: a UDP
    socket (UdpSendingSocket) or, in tests, a fake. Only that thread uses it. */
class SendingSocket
{
public:
    virtual ~SendingSocket() = default;

    struct Outcome
    {
        std::size_t sent = 0;    ///< datagrams that left whole
        std::size_t failed = 0;  ///< datagrams the system refused, dropped
        bool wouldBlock = false; ///< stopped, as the socket takes no more now
    };

    /** Sends the datagrams in their order to the destination, without
        waiting: it stops when the socket can take no more now, and the
        datagrams from sent + failed on have not left. */
    virtual Outcome send (const SocketAddress& destination, const ByteView* datagrams, std::size_t count) = 0;

    /** Waits at most timeoutMs until the socket may take datagrams again. */
    virtual void waitUntilWritable (int timeoutMs) = 0;

    /** The most datagrams a sending thread hands to one send(). Beyond it the
        cost of a datagram on loopback hardly falls (BENCHMARKS.md, the
        sending batch). */
    static constexpr std::size_t datagramsPerCall = 64;
};

} // namespace cmachine
