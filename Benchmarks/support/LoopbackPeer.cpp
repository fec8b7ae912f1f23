#include "LoopbackPeer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace cmachine::bench
{

namespace
{
sockaddr_in loopbackAddress (std::uint16_t port)
{
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons (port);
    address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
    return address;
}

// A UDP datagram's length field ends at 65535 bytes, so recv never has to cut one off to fit this
// buffer.
constexpr std::size_t largestDatagram = 65536;
} // namespace

LoopbackPeer::LoopbackPeer (std::uint16_t port)
    : descriptor (socket (AF_INET, SOCK_DGRAM, 0)), buffer (largestDatagram)
{
    if (descriptor < 0)
        return;

    // The forced size passes the system's limit, which root may do; the plain
    // option is the fallback elsewhere.
    const auto size = receiveBufferBytes;

    if (setsockopt (descriptor, SOL_SOCKET, SO_RCVBUFFORCE, &size, sizeof (size)) != 0)
        setsockopt (descriptor, SOL_SOCKET, SO_RCVBUF, &size, sizeof (size));

    const auto address = loopbackAddress (port);
    bound = bind (descriptor, reinterpret_cast<const sockaddr*> (&address), sizeof (address)) == 0;
}

LoopbackPeer::~LoopbackPeer()
{
    if (descriptor >= 0)
        close (descriptor);
}

bool LoopbackPeer::waitReadable (std::chrono::milliseconds limit) const
{
    pollfd request { descriptor, POLLIN, 0 };
    // poll gives 0 on a timeout and -1 on an error; both count as not readable.
    return poll (&request, 1, static_cast<int> (limit.count())) > 0;
}

std::vector<Datagram> LoopbackPeer::receiveUntilQuiet (std::chrono::milliseconds quiet)
{
    std::vector<Datagram> received;

    // The quiet time starts anew after each datagram, so it bounds the gap between two datagrams
    // and not the whole call.
    while (waitReadable (quiet))
    {
        const auto size = recv (descriptor, buffer.data(), buffer.size(), 0);

        if (size < 0)
            break;

        received.emplace_back (buffer.begin(), buffer.begin() + size);
    }

    return received;
}

std::size_t LoopbackPeer::drainUntilQuiet (std::chrono::milliseconds quiet)
{
    std::size_t count = 0;

    while (waitReadable (quiet))
        if (recv (descriptor, buffer.data(), buffer.size(), 0) >= 0)
            ++count;

    return count;
}

Datagram LoopbackPeer::receiveOne (std::chrono::milliseconds limit, std::chrono::steady_clock::time_point& arrivedAt)
{
    // On a timeout arrivedAt keeps the value the caller gave it.
    if (! waitReadable (limit))
        return {};

    const auto size = recv (descriptor, buffer.data(), buffer.size(), 0);
    // Taken before the copy below allocates, so that the copy's time does not count towards the
    // arrival.
    arrivedAt = std::chrono::steady_clock::now();

    if (size < 0)
        return {};

    return Datagram (buffer.begin(), buffer.begin() + size);
}

bool LoopbackPeer::sendTo (std::uint16_t port, const std::uint8_t* bytes, std::size_t size) const
{
    const auto address = loopbackAddress (port);
    const auto sent = sendto (descriptor, bytes, size, 0, reinterpret_cast<const sockaddr*> (&address), sizeof (address));
    return sent == static_cast<ssize_t> (size);
}

} // namespace cmachine::bench
