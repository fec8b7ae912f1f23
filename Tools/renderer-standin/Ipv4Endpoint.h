/*
 * Pairs an address with a port, compares them by value and formats them as text.
 */
#pragma once

#include <arpa/inet.h>

#include <array>
#include <cstdint>
#include <string>

namespace cmachine::standin
{
/** An IPv4 address and UDP port, both in host byte order. */
struct Ipv4Endpoint
{
    std::uint32_t address = 0;
    std::uint16_t port = 0;

    std::string addressText() const
    {
        // inet_ntop expects network byte order; without htonl a little-endian machine would print
        // the four numbers reversed.
        const in_addr networkOrder { htonl (address) };
        // INET_ADDRSTRLEN includes room for the terminating zero.
        std::array<char, INET_ADDRSTRLEN> text {};
        inet_ntop (AF_INET, &networkOrder, text.data(), text.size());
        return text.data();
    }

    std::string text() const { return addressText() + ":" + std::to_string (port); }

    bool operator== (const Ipv4Endpoint& other) const { return address == other.address && port == other.port; }
};
} // namespace cmachine::standin
