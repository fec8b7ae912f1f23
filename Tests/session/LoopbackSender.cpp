#include "LoopbackSender.h"

#ifdef _WIN32
#include <winsock2.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace cmachine::testing
{
namespace
{
#ifdef _WIN32
constexpr std::intptr_t closed = static_cast<std::intptr_t> (INVALID_SOCKET);
#else
constexpr std::intptr_t closed = -1;
#endif

sockaddr_in loopback (int lastByte, std::uint16_t port)
{
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl (0x7f000000u | static_cast<std::uint32_t> (lastByte));
    address.sin_port = htons (port);
    return address;
}
} // namespace

LoopbackSender::LoopbackSender (int lastByte) : handle (closed)
{
#ifdef _WIN32
    WSADATA details {};
    WSAStartup (MAKEWORD (2, 2), &details);
#endif
    const auto created = socket (AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    const auto bound = loopback (lastByte, 0);

    if (bind (created, reinterpret_cast<const sockaddr*> (&bound), sizeof (bound)) == 0)
    {
        // Set only after a successful bind, so an open handle always has its address in
        // boundAddress.
        handle = static_cast<std::intptr_t> (created);
        boundAddress = bound.sin_addr.s_addr;
        return;
    }

#ifdef _WIN32
    closesocket (created);
#else
    close (created);
#endif
}

LoopbackSender::~LoopbackSender()
{
    if (handle == closed)
        return;

#ifdef _WIN32
    closesocket (static_cast<SOCKET> (handle));
    WSACleanup();
#else
    close (static_cast<int> (handle));
#endif
}

bool LoopbackSender::isOpen() const noexcept { return handle != closed; }

bool LoopbackSender::send (std::uint16_t port, const void* data, std::size_t size) const
{
    const auto destination = loopback (1, port);
#ifdef _WIN32
    const auto sent = sendto (static_cast<SOCKET> (handle), static_cast<const char*> (data), static_cast<int> (size), 0,
                              reinterpret_cast<const sockaddr*> (&destination), sizeof (destination));
#else
    const auto sent = sendto (static_cast<int> (handle), data, size, 0, reinterpret_cast<const sockaddr*> (&destination), sizeof (destination));
#endif
    // The sign is tested first because -1 cast to std::size_t becomes a huge number. An empty
    // datagram counts as sent, with 0 equal to 0.
    return sent >= 0 && static_cast<std::size_t> (sent) == size;
}
} // namespace cmachine::testing
