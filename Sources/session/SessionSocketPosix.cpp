/*
 * Wraps a UDP descriptor of the POSIX socket calls in an object that owns it: moves hand it on and
 * the destructor closes it. Both public openers go through open(), which binds, makes the socket
 * non-blocking and reads back its port. A caller then waits in waitReadable() and fetches
 * datagrams with receive(), which returns at once either way. Failures come back as an empty
 * optional, false or 0, without the reason.
 */
#include "session/SessionSocket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <utility>

namespace cmachine
{
namespace
{
// The value socket() returns on failure, the mark of a moved-from object, and a descriptor that
// poll ignores.
constexpr SessionSocketHandle invalidHandle = -1;

// The address is expected in network byte order already, the port in host order.
sockaddr_in ipv4 (std::uint32_t address, std::uint16_t port)
{
    sockaddr_in socketAddress {};
    socketAddress.sin_family = AF_INET;
    socketAddress.sin_addr.s_addr = address;
    socketAddress.sin_port = htons (port);
    return socketAddress;
}
} // namespace

SessionSocket::SessionSocket (SessionSocketHandle handleToUse, std::uint16_t port) noexcept : handle (handleToUse), boundPort (port) {}

SessionSocket::SessionSocket (SessionSocket&& other) noexcept : handle (std::exchange (other.handle, invalidHandle)), boundPort (other.boundPort) {}

// Swapping leaves the socket held so far with other, whose destructor closes it; moving an object
// onto itself changes nothing.
SessionSocket& SessionSocket::operator= (SessionSocket&& other) noexcept
{
    std::swap (handle, other.handle);
    std::swap (boundPort, other.boundPort);
    return *this;
}

SessionSocket::~SessionSocket()
{
    if (handle != invalidHandle)
        close (handle);
}

std::uint32_t SessionSocket::loopbackAddress() noexcept { return htonl (INADDR_LOOPBACK); }

std::optional<SessionSocket> SessionSocket::openLoopback (int receiveBufferBytes) { return open (loopbackAddress(), 0, receiveBufferBytes); }

std::optional<SessionSocket> SessionSocket::openOnAnyInterface (std::uint16_t port, int receiveBufferBytes)
{
    return open (htonl (INADDR_ANY), port, receiveBufferBytes);
}

std::optional<SessionSocket> SessionSocket::open (std::uint32_t address, std::uint16_t port, int receiveBufferBytes)
{
    // No SO_REUSEADDR: while this socket is open, no other may bind the port.
    SessionSocket opened (socket (AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP), 0);

    // The descriptor already belongs to opened, so each later return on failure closes it.
    if (opened.handle == invalidHandle)
        return std::nullopt;

    // The result is not checked: the system may grant another size, and the socket works with
    // that.
    setsockopt (opened.handle, SOL_SOCKET, SO_RCVBUF, &receiveBufferBytes, sizeof (receiveBufferBytes));
    auto bound = ipv4 (address, port);
    socklen_t length = sizeof (bound);
    const auto flags = fcntl (opened.handle, F_GETFL, 0);

    // getsockname comes last because it overwrites bound with the address really taken; when port
    // was 0, this is how the picked port is learnt.
    if (bind (opened.handle, reinterpret_cast<const sockaddr*> (&bound), sizeof (bound)) != 0 || flags < 0
        || fcntl (opened.handle, F_SETFL, flags | O_NONBLOCK) != 0
        || getsockname (opened.handle, reinterpret_cast<sockaddr*> (&bound), &length) != 0)
        return std::nullopt;

    opened.boundPort = ntohs (bound.sin_port);
    return opened;
}

bool SessionSocket::sendToLoopback (std::uint16_t port, const std::uint8_t* data, std::size_t size) const
{
    const auto destination = ipv4 (loopbackAddress(), port);
    const auto sent = sendto (handle, data, size, MSG_DONTWAIT, reinterpret_cast<const sockaddr*> (&destination), sizeof (destination));
    return sent == static_cast<ssize_t> (size);
}

std::optional<SessionSocket::Received> SessionSocket::receive (std::uint8_t* buffer, std::size_t capacity) const
{
    sockaddr_in sender {};
    socklen_t senderLength = sizeof (sender);
    const auto size = recvfrom (handle, buffer, capacity, MSG_DONTWAIT, reinterpret_cast<sockaddr*> (&sender), &senderLength);

    // Any failure counts as nothing waiting. An empty datagram gives size 0 and is still returned.
    if (size < 0)
        return std::nullopt;

    Received received;
    received.size = static_cast<std::size_t> (size);
    received.source = sender.sin_family == AF_INET ? sender.sin_addr.s_addr : 0;
    received.sourcePort = sender.sin_family == AF_INET ? ntohs (sender.sin_port) : 0;
    return received;
}

unsigned SessionSocket::waitReadable (std::initializer_list<const SessionSocket*> sockets, int timeoutMs)
{
    std::array<pollfd, maxWaited> waiting {};
    const auto count = std::min (sockets.size(), maxWaited);

    // poll passes over a negative descriptor: a socket that is not there keeps its place.
    for (std::size_t index = 0; index < count; ++index)
    {
        const auto* socket = sockets.begin()[index];
        waiting[index] = { socket != nullptr ? socket->handle : invalidHandle, POLLIN, 0 };
    }

    if (poll (waiting.data(), count, timeoutMs) <= 0)
        return 0;

    unsigned readable = 0;

    // POLLERR counts as readable so that a receive() can take the pending error off the socket;
    // left there, it would end the next wait at once. With the first and third socket ready, the
    // result is 1 + 4 = 5.
    for (std::size_t index = 0; index < count; ++index)
        if ((waiting[index].revents & (POLLIN | POLLERR)) != 0)
            readable |= 1u << index;

    return readable;
}
} // namespace cmachine
