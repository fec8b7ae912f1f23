/*
 * Holds an IPv4 or IPv6 address in one sockaddr_storage whose family field decides how every
 * accessor reads it. Both factories fill the native structure and pass through the constructor,
 * which leaves the storage either zeroed or with a full structure of a known family. A zeroed
 * address has length 0, port 0 and an empty text.
 */
#include "discovery/SocketAddress.h"

#ifndef _WIN32
#include <netdb.h>
#endif

#include <cstdio>
#include <cstring>

namespace cmachine
{
SocketAddress::SocketAddress (const sockaddr* address, std::size_t length)
{
    if (address == nullptr)
        return;

    // A length too short for the family leaves the address empty. A longer one, such as that of a
    // whole sockaddr_storage, is accepted, and only the family's own structure is copied.
    const bool known = (address->sa_family == AF_INET && length >= sizeof (sockaddr_in))
        || (address->sa_family == AF_INET6 && length >= sizeof (sockaddr_in6));

    if (known)
        std::memcpy (&storage, address, address->sa_family == AF_INET ? sizeof (sockaddr_in) : sizeof (sockaddr_in6));
}

// Only the port is converted; the address is already in network order and its bytes are copied as
// they are.
SocketAddress SocketAddress::ipv4 (std::uint32_t networkOrderAddress, std::uint16_t port)
{
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons (port);
    std::memcpy (&address.sin_addr, &networkOrderAddress, sizeof (networkOrderAddress));
    return SocketAddress (reinterpret_cast<const sockaddr*> (&address), sizeof (address));
}

SocketAddress SocketAddress::ipv6 (const std::array<std::uint8_t, 16>& bytes, std::uint16_t port, std::uint32_t scopeId)
{
    sockaddr_in6 address {};
    address.sin6_family = AF_INET6;
    address.sin6_port = htons (port);
    address.sin6_scope_id = scopeId;
    std::memcpy (&address.sin6_addr, bytes.data(), bytes.size());
    return SocketAddress (reinterpret_cast<const sockaddr*> (&address), sizeof (address));
}

std::uint16_t SocketAddress::port() const
{
    if (isIPv4())
        return ntohs (reinterpret_cast<const sockaddr_in*> (&storage)->sin_port);

    if (isIPv6())
        return ntohs (reinterpret_cast<const sockaddr_in6*> (&storage)->sin6_port);

    return 0;
}

// An empty address has no port to set and comes back unchanged. For IPv6 the scope id is kept.
SocketAddress SocketAddress::withPort (std::uint16_t newPort) const
{
    auto copy = *this;

    if (isIPv4())
        reinterpret_cast<sockaddr_in*> (&copy.storage)->sin_port = htons (newPort);
    else if (isIPv6())
        reinterpret_cast<sockaddr_in6*> (&copy.storage)->sin6_port = htons (newPort);

    return copy;
}

// Gives 0 for an address that is not IPv4, the same as for the IPv4 wildcard; isIPv4() tells them
// apart.
std::uint32_t SocketAddress::ipv4Address() const
{
    std::uint32_t address = 0;

    if (isIPv4())
        std::memcpy (&address, &reinterpret_cast<const sockaddr_in*> (&storage)->sin_addr, sizeof (address));

    return address;
}

std::array<std::uint8_t, 16> SocketAddress::ipv6Address() const
{
    std::array<std::uint8_t, 16> address {};

    if (isIPv6())
        std::memcpy (address.data(), &reinterpret_cast<const sockaddr_in6*> (&storage)->sin6_addr, address.size());

    return address;
}

std::size_t SocketAddress::length() const
{
    if (isIPv4())
        return sizeof (sockaddr_in);

    return isIPv6() ? sizeof (sockaddr_in6) : 0;
}

std::string SocketAddress::formatEndpoint (std::size_t capacity) const
{
    char host[NI_MAXHOST] {};
    char service[NI_MAXSERV] {};

    // The numeric flags keep getnameinfo from looking up names, which could block.
    if (length() == 0
        || getnameinfo (get(), static_cast<socklen_t> (length()), host, sizeof (host), service, sizeof (service),
                        NI_NUMERICHOST | NI_NUMERICSERV)
            != 0)
        return {};

    std::string text;

    if (port() == 0)
        text = host;
    else if (isIPv6())
        text = std::string ("[") + host + "]:" + service;
    else
        text = std::string (host) + ":" + service;

    // Without the test for 0, capacity - 1 would wrap round and substr would return the whole
    // text.
    return capacity == 0 ? std::string() : text.substr (0, capacity - 1);
}
} // namespace cmachine
