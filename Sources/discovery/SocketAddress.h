#pragma once

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <netinet/in.h>
#include <sys/socket.h>
#endif

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace cmachine
{
/** An IPv4 or IPv6 socket address. */
class SocketAddress
{
public:
    SocketAddress() = default;

    /** Copies length bytes of a platform address; other families stay empty. */
    SocketAddress (const sockaddr* address, std::size_t length);

    static SocketAddress ipv4 (std::uint32_t networkOrderAddress, std::uint16_t port);
    static SocketAddress ipv6 (const std::array<std::uint8_t, 16>& address, std::uint16_t port, std::uint32_t scopeId = 0);

    bool isIPv4() const { return storage.ss_family == AF_INET; }
    bool isIPv6() const { return storage.ss_family == AF_INET6; }

    std::uint16_t port() const;
    SocketAddress withPort (std::uint16_t port) const;

    std::uint32_t ipv4Address() const; ///< network byte order
    std::array<std::uint8_t, 16> ipv6Address() const;

    /** Numeric host and port: "a.b.c.d:port" or "[v6]:port", without the
        port when it is 0; cut to capacity - 1 characters; empty when the
        platform cannot format it. */
    std::string formatEndpoint (std::size_t capacity) const;

    const sockaddr* get() const { return reinterpret_cast<const sockaddr*> (&storage); }
    sockaddr* get() { return reinterpret_cast<sockaddr*> (&storage); }
    std::size_t length() const;

private:
    sockaddr_storage storage {};
};
} // namespace cmachine
