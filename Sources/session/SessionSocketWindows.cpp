#include "session/SessionSocket.h"

#include <winsock2.h>
#include <mstcpip.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <utility>

// MinGW's headers leave this one out; Windows defines it so.
#ifndef SIO_UDP_CONNRESET
#define SIO_UDP_CONNRESET _WSAIOW (IOC_VENDOR, 12)
#endif

namespace cmachine
{
namespace
{
constexpr SessionSocketHandle invalidHandle = static_cast<SessionSocketHandle> (INVALID_SOCKET);

SOCKET native (SessionSocketHandle handle) { return static_cast<SOCKET> (handle); }

sockaddr_in ipv4 (std::uint32_t address, std::uint16_t port)
{
    sockaddr_in socketAddress {};
    socketAddress.sin_family = AF_INET;
    socketAddress.sin_addr.s_addr = address;
    socketAddress.sin_port = htons (port);
    return socketAddress;
}

/** The socket library stays started while a socket is open: the host may
    not have started it, and it counts its starts. */
bool startSocketLibrary()
{
    WSADATA details {};
    return WSAStartup (MAKEWORD (2, 2), &details) == 0;
}
} // namespace

SessionSocket::SessionSocket (SessionSocketHandle handleToUse, std::uint16_t port) noexcept : handle (handleToUse), boundPort (port) {}

SessionSocket::SessionSocket (SessionSocket&& other) noexcept : handle (std::exchange (other.handle, invalidHandle)), boundPort (other.boundPort) {}

SessionSocket& SessionSocket::operator= (SessionSocket&& other) noexcept
{
    std::swap (handle, other.handle);
    std::swap (boundPort, other.boundPort);
    return *this;
}

SessionSocket::~SessionSocket()
{
    if (handle == invalidHandle)
        return;

    closesocket (native (handle));
    WSACleanup();
}

std::uint32_t SessionSocket::loopbackAddress() noexcept { return htonl (INADDR_LOOPBACK); }

std::optional<SessionSocket> SessionSocket::openLoopback (int receiveBufferBytes) { return open (loopbackAddress(), 0, receiveBufferBytes); }

std::optional<SessionSocket> SessionSocket::openOnAnyInterface (std::uint16_t port, int receiveBufferBytes)
{
    return open (htonl (INADDR_ANY), port, receiveBufferBytes);
}

std::optional<SessionSocket> SessionSocket::open (std::uint32_t address, std::uint16_t port, int receiveBufferBytes)
{
    if (! startSocketLibrary())
        return std::nullopt;

    const auto created = socket (AF_INET, SOCK_DGRAM, IPPROTO_UDP);

    if (created == INVALID_SOCKET)
    {
        WSACleanup();
        return std::nullopt;
    }

    // From here on the socket's destructor closes it and ends the library's start.
    SessionSocket opened (static_cast<SessionSocketHandle> (created), 0);

    // Windows lets a later socket with SO_REUSEADDR take a port over unless
    // the first one asked for it alone.
    const BOOL exclusive = TRUE;
    setsockopt (created, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*> (&exclusive), sizeof (exclusive));
    setsockopt (created, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*> (&receiveBufferBytes), sizeof (receiveBufferBytes));

    // A datagram to a port nobody holds (a process that ended) would make the
    // next read fail with a reset instead of reading what waits.
    BOOL reportResets = FALSE;
    DWORD returned = 0;
    WSAIoctl (created, SIO_UDP_CONNRESET, &reportResets, sizeof (reportResets), nullptr, 0, &returned, nullptr, nullptr);

    auto bound = ipv4 (address, port);
    int length = sizeof (bound);
    u_long nonBlocking = 1;

    // MinGW's FIONBIO is unsigned; the function takes a signed command.
    if (bind (created, reinterpret_cast<const sockaddr*> (&bound), sizeof (bound)) != 0
        || ioctlsocket (created, static_cast<long> (FIONBIO), &nonBlocking) != 0
        || getsockname (created, reinterpret_cast<sockaddr*> (&bound), &length) != 0)
        return std::nullopt;

    opened.boundPort = ntohs (bound.sin_port);
    return opened;
}

bool SessionSocket::sendToLoopback (std::uint16_t port, const std::uint8_t* data, std::size_t size) const
{
    const auto destination = ipv4 (loopbackAddress(), port);
    const auto sent = sendto (native (handle), reinterpret_cast<const char*> (data), static_cast<int> (size), 0,
                              reinterpret_cast<const sockaddr*> (&destination), sizeof (destination));
    return sent == static_cast<int> (size);
}

std::optional<SessionSocket::Received> SessionSocket::receive (std::uint8_t* buffer, std::size_t capacity) const
{
    for (;;)
    {
        sockaddr_in sender {};
        int senderLength = sizeof (sender);
        const auto size = recvfrom (native (handle), reinterpret_cast<char*> (buffer), static_cast<int> (capacity), 0,
                                    reinterpret_cast<sockaddr*> (&sender), &senderLength);

        if (size < 0)
        {
            const auto error = WSAGetLastError();

            // Windows reports a datagram larger than the buffer as an error,
            // having cut it; a reset says only that an earlier send found no one.
            if (error == WSAEMSGSIZE)
                return Received { capacity, sender.sin_addr.s_addr, ntohs (sender.sin_port) };

            if (error == WSAECONNRESET)
                continue;

            return std::nullopt;
        }

        Received received;
        received.size = static_cast<std::size_t> (size);
        received.source = sender.sin_family == AF_INET ? sender.sin_addr.s_addr : 0;
        received.sourcePort = sender.sin_family == AF_INET ? ntohs (sender.sin_port) : 0;
        return received;
    }
}

unsigned SessionSocket::waitReadable (std::initializer_list<const SessionSocket*> sockets, int timeoutMs)
{
    fd_set readable;
    FD_ZERO (&readable);
    const auto count = std::min (sockets.size(), maxWaited);

    for (std::size_t index = 0; index < count; ++index)
        if (const auto* socket = sockets.begin()[index])
            FD_SET (native (socket->handle), &readable);

    timeval timeout { timeoutMs / 1000, (timeoutMs % 1000) * 1000 };

    // Windows refuses to wait on no socket at all.
    if (readable.fd_count == 0)
    {
        Sleep (static_cast<DWORD> (timeoutMs));
        return 0;
    }

    if (select (0, &readable, nullptr, nullptr, &timeout) <= 0)
        return 0;

    unsigned ready = 0;

    for (std::size_t index = 0; index < count; ++index)
        if (const auto* socket = sockets.begin()[index]; socket != nullptr && FD_ISSET (native (socket->handle), &readable))
            ready |= 1u << index;

    return ready;
}
} // namespace cmachine
