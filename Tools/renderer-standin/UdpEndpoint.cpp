/*
 * Wraps one non-blocking IPv4 UDP socket whose lifetime is that of the object. The constructor
 * opens, binds and configures it, or throws. A caller sleeps in waitReadable, then calls receive
 * until it yields nothing; the sender it reports can be handed to sendTo as a reply address.
 * Addresses and ports stay in host byte order outside the system calls.
 */
#include "UdpEndpoint.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace cmachine::standin
{
namespace
{
// The largest UDP payload: nothing a sender can put in one datagram is cut.
constexpr std::size_t maxDatagramSize = 65535;

[[noreturn]] void throwLastError (const char* what) { throw std::system_error (errno, std::generic_category(), what); }

// Needed because a constructor that throws never gets its destructor run, so the open socket would
// leak.
[[noreturn]] void closeAndThrow (int handle, const char* what)
{
    // Saved first, since close may overwrite errno.
    const auto error = errno;
    close (handle);
    throw std::system_error (error, std::generic_category(), what);
}

// Takes host byte order: port 9000 (0x2328) is stored as bytes 23 28.
sockaddr_in socketAddress (std::uint32_t address, std::uint16_t port)
{
    sockaddr_in result {};
    result.sin_family = AF_INET;
    result.sin_addr.s_addr = htonl (address);
    result.sin_port = htons (port);
    return result;
}
} // namespace

UdpEndpoint::UdpEndpoint (std::uint16_t port) : handle (socket (AF_INET, SOCK_DGRAM, IPPROTO_UDP))
{
    if (handle < 0)
        throwLastError ("socket");

    const auto local = socketAddress (INADDR_ANY, port);

    if (bind (handle, reinterpret_cast<const sockaddr*> (&local), sizeof (local)) != 0)
        closeAndThrow (handle, "bind");

    // Without this, receive would block on an empty queue.
    if (fcntl (handle, F_SETFL, O_NONBLOCK) != 0)
        closeAndThrow (handle, "fcntl");
}

UdpEndpoint::~UdpEndpoint() { close (handle); }

bool UdpEndpoint::waitReadable (int timeoutMs) const
{
    pollfd watched { handle, POLLIN, 0 };
    return poll (&watched, 1, timeoutMs) > 0;
}

std::optional<UdpEndpoint::Datagram> UdpEndpoint::receive() const
{
    Datagram datagram;
    datagram.bytes.resize (maxDatagramSize);
    sockaddr_in sender {};
    socklen_t senderLength = sizeof (sender);
    const auto received = recvfrom (handle, datagram.bytes.data(), datagram.bytes.size(), 0,
                                    reinterpret_cast<sockaddr*> (&sender), &senderLength);

    // An empty queue and a real error look alike here; a zero-length datagram passes and is
    // returned with empty bytes.
    if (received < 0)
        return std::nullopt;

    datagram.bytes.resize (static_cast<std::size_t> (received));
    datagram.sender = { ntohl (sender.sin_addr.s_addr), ntohs (sender.sin_port) };
    return datagram;
}

bool UdpEndpoint::sendTo (const std::vector<std::uint8_t>& bytes, const Ipv4Endpoint& destination) const
{
    const auto target = socketAddress (destination.address, destination.port);
    return sendto (handle, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*> (&target), sizeof (target))
        == static_cast<ssize_t> (bytes.size());
}
} // namespace cmachine::standin
