#pragma once

#include "discovery/SocketAddress.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace cmachine
{
/** One unicast address of one network interface. */
struct InterfaceAddress
{
    std::string interfaceName;
    unsigned interfaceIndex = 0;
    bool up = false;
    bool running = false;
    bool multicast = false;
    bool pointToPoint = false;
    SocketAddress address;
    unsigned prefixLength = 0;
    bool preferred = true; ///< IPv6: neither tentative, deprecated nor failed duplicate detection
};

/** This machine's interfaces and names, as the discovery engine needs them. */
class NetworkInterfaces
{
public:
    /** Every unicast IPv4 and IPv6 address of every interface, in the
        platform's order; nothing when the list cannot be read. */
    static std::optional<std::vector<InterfaceAddress>> list();

    /** The addresses mDNS can use, in list order: on interfaces that are up,
        running and multicast-capable and not point-to-point; IPv6 only when
        preferred; never 127.0.0.1, ::1 or ::ffff:127.0.0.1. */
    static std::vector<InterfaceAddress> usable (const std::vector<InterfaceAddress>& addresses);

    /** The distinct interface indices of the usable addresses of one family. */
    static std::vector<unsigned> interfaceIndices (const std::vector<InterfaceAddress>& usableAddresses, bool ipv6);

    /** Whether sender is a host on a subnet of a usable address of the
        interface with arrivalIndex (any usable interface when the index is
        0). Tunnels and other point-to-point links, and interfaces mDNS cannot
        use, count for nothing. A subnet's network and broadcast addresses are
        no host, nor are the unspecified, limited broadcast and multicast
        addresses. IPv6 link-local senders are on the link they arrived on. */
    static bool isOnLink (const std::vector<InterfaceAddress>& addresses, unsigned arrivalIndex, const SocketAddress& sender);

    /** Whether an IPv4 address (network byte order) names no single host as
        seen from these interfaces: unspecified, limited broadcast, multicast
        or reserved, or the network or broadcast address of one of their
        IPv4 subnets. Nothing should be sent to such an address as if to one
        renderer. */
    static bool isNoHostIPv4 (const std::vector<InterfaceAddress>& addresses, std::uint32_t address);

    /** The first usable IPv4 address, network byte order; 127.0.0.1 when
        there is none. Found locally, without any name lookup. */
    static std::uint32_t primaryIPv4Address();

    /** This machine's host name without its domain part. */
    static std::string hostName();
};
} // namespace cmachine
