#pragma once

#include "discovery/ByteView.h"
#include "discovery/NetworkInterfaces.h"
#include "discovery/SocketAddress.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace cmachine
{
#ifdef _WIN32
using NativeSocket = SOCKET;
#else
using NativeSocket = int;
#endif

/** One received datagram. */
struct Datagram
{
    std::size_t size = 0;
    SocketAddress sender;
    unsigned arrivalIndex = 0; ///< interface it came in on; 0 when unknown
};

/** A non-blocking UDP socket for multicast DNS, closed when destroyed. */
class MulticastSocket
{
public:
    /** A socket bound to one interface address (port 0) that joins the mDNS
        group on that interface and sends to the group through it. It reports
        the interface each datagram came in on. */
    static std::optional<MulticastSocket> openOnInterface (const InterfaceAddress& address);

    /** A socket on the wildcard address and the mDNS port, shared with any
        other responder on this machine, joined to the group on each of the
        given interfaces. It reports the interface each datagram came in on.
        Nothing when it cannot be bound or joins no interface. */
    static std::optional<MulticastSocket> openResponder (bool ipv6, const std::vector<unsigned>& interfaceIndices);

    /** An IPv4 socket connected to 127.0.0.1 port 5353. */
    static std::optional<MulticastSocket> openLoopback();

    MulticastSocket (MulticastSocket&& other) noexcept;
    MulticastSocket& operator= (MulticastSocket&& other) noexcept;
    MulticastSocket (const MulticastSocket&) = delete;
    MulticastSocket& operator= (const MulticastSocket&) = delete;
    ~MulticastSocket();

    bool isIPv6() const { return ipv6; }

    /** The bound local port; nothing when the platform cannot tell it. */
    std::optional<std::uint16_t> localPort() const;

    /** Sends to 224.0.0.251 or ff02::fb, port 5353, through the interface with
        interfaceIndex, or through the socket's own interface when it is 0. */
    bool sendToMulticastGroup (ByteView message, unsigned interfaceIndex = 0) const;

    /** Sends to destination, leaving through interfaceIndex when it is not 0. */
    bool sendTo (ByteView message, const SocketAddress& destination, unsigned interfaceIndex = 0) const;

    /** Reads one waiting datagram into buffer; nothing when none is waiting. */
    std::optional<Datagram> receive (std::uint8_t* buffer, std::size_t capacity) const;

    /** Waits up to timeoutMs until sockets are readable; their positions in
        sockets (empty on time-out), or nothing when the wait failed. */
    static std::optional<std::vector<std::size_t>> waitReadable (const std::vector<MulticastSocket>& sockets, int timeoutMs);

    /** The system's text for the last socket error of this thread. */
    static std::string lastErrorText();

private:
    MulticastSocket (NativeSocket handleToUse, bool isIPv6Socket);

    NativeSocket handle;
    bool ipv6;
};
} // namespace cmachine
