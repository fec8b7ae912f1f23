#pragma once

#include "discovery/SocketAddress.h"

#ifdef _WIN32
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#endif

#include <array>
#include <cstdint>

/** The socket address an IPv4 or IPv6 address's text names, at the given port. */
inline cmachine::SocketAddress addressOf (const char* text, std::uint16_t port = 0)
{
    std::array<std::uint8_t, 16> bytes {};

    if (inet_pton (AF_INET6, text, bytes.data()) == 1)
        return cmachine::SocketAddress::ipv6 (bytes, port);

    std::uint32_t ipv4 = 0;
    inet_pton (AF_INET, text, &ipv4);
    return cmachine::SocketAddress::ipv4 (ipv4, port);
}
