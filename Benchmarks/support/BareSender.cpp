/*
 * Keeps one UDP socket open for the object's lifetime and sends batches through it, one sendto per
 * datagram, to a loopback port chosen at construction.
 */
#include "BareSender.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace cmachine::bench
{

namespace
{
void setOption (int descriptor, int option, int value)
{
    setsockopt (descriptor, SOL_SOCKET, option, &value, sizeof (value));
}
} // namespace

BareSender::BareSender (std::uint16_t targetPort)
    : descriptor (socket (AF_INET, SOCK_DGRAM, 0)), port (targetPort)
{
    // A failed socket call leaves a negative descriptor, with which the destructor closes nothing
    // and sendAll returns 0.
    if (descriptor < 0)
        return;

    setOption (descriptor, SO_RCVBUF, 65536);
    setOption (descriptor, SO_SNDBUF, 65536);
    setOption (descriptor, SO_BROADCAST, 1);

    // Address and port stay zero, so the system picks a free local port.
    sockaddr_in local {};
    local.sin_family = AF_INET;
    bind (descriptor, reinterpret_cast<const sockaddr*> (&local), sizeof (local));
}

BareSender::~BareSender()
{
    if (descriptor >= 0)
        close (descriptor);
}

std::size_t BareSender::sendAll (const std::vector<Datagram>& datagrams) const
{
    sockaddr_in target {};
    target.sin_family = AF_INET;
    target.sin_port = htons (port);
    target.sin_addr.s_addr = htonl (INADDR_LOOPBACK);

    std::size_t sent = 0;

    // A failed send returns -1, which matches no size, so it goes uncounted and the next datagram
    // follows.
    for (const auto& datagram : datagrams)
        if (sendto (descriptor, datagram.data(), datagram.size(), 0, reinterpret_cast<const sockaddr*> (&target), sizeof (target))
            == static_cast<ssize_t> (datagram.size()))
            ++sent;

    return sent;
}

} // namespace cmachine::bench
