/*
 * Reads this machine's interface addresses and host name through POSIX calls. The address list is
 * walked once: entries that are not IPv4 or IPv6 are dropped, and the rest become self-described
 * records with index, flags and prefix length. On Linux a separately read table of IPv6 address
 * states then decides whether each IPv6 address is preferred; elsewhere the default of true
 * stands.
 */
#include "discovery/NetworkInterfaces.h"

#ifdef __linux__
#include "discovery/Inet6AddressStates.h"
#endif

#include <ifaddrs.h>
#include <net/if.h>
#include <unistd.h>

#include <array>
#include <cstring>

namespace cmachine
{
namespace
{
unsigned prefixLengthOf (const sockaddr* netmask)
{
    if (netmask == nullptr)
        return 0;

    const std::uint8_t* bytes = nullptr;
    std::size_t size = 0;

    if (netmask->sa_family == AF_INET)
    {
        bytes = reinterpret_cast<const std::uint8_t*> (&reinterpret_cast<const sockaddr_in*> (netmask)->sin_addr);
        size = 4;
    }
    else if (netmask->sa_family == AF_INET6)
    {
        bytes = reinterpret_cast<const std::uint8_t*> (&reinterpret_cast<const sockaddr_in6*> (netmask)->sin6_addr);
        size = 16;
    }

    unsigned bits = 0;

    for (std::size_t i = 0; i < size; ++i)
        for (auto byte = bytes[i]; (byte & 0x80) != 0; byte = static_cast<std::uint8_t> (byte << 1))
            ++bits;

    return bits;
}

// Needs a non-null ifa_addr of family AF_INET or AF_INET6, which list() checks first.
InterfaceAddress describe (const ifaddrs& entry)
{
    InterfaceAddress result;
    result.interfaceName = entry.ifa_name != nullptr ? entry.ifa_name : "";
    // Yields 0 when the system no longer knows the name.
    result.interfaceIndex = if_nametoindex (result.interfaceName.c_str());
    result.up = (entry.ifa_flags & IFF_UP) != 0;
    result.running = (entry.ifa_flags & IFF_RUNNING) != 0;
    result.multicast = (entry.ifa_flags & IFF_MULTICAST) != 0;
    result.pointToPoint = (entry.ifa_flags & IFF_POINTOPOINT) != 0;
    result.address = SocketAddress (entry.ifa_addr, entry.ifa_addr->sa_family == AF_INET ? sizeof (sockaddr_in) : sizeof (sockaddr_in6));
    result.prefixLength = prefixLengthOf (entry.ifa_netmask);
    return result;
}
} // namespace

std::optional<std::vector<InterfaceAddress>> NetworkInterfaces::list()
{
    ifaddrs* first = nullptr;

    if (getifaddrs (&first) != 0)
        return std::nullopt;

#ifdef __linux__
    const auto states = Inet6AddressStates::read();
#endif
    std::vector<InterfaceAddress> addresses;

    for (const auto* entry = first; entry != nullptr; entry = entry->ifa_next)
    {
        // getifaddrs may list an interface without an address, so null is tested before the family
        // is read.
        if (entry->ifa_addr == nullptr || (entry->ifa_addr->sa_family != AF_INET && entry->ifa_addr->sa_family != AF_INET6))
            continue;

        auto address = describe (*entry);

#ifdef __linux__
        if (address.address.isIPv6())
            address.preferred = states.isPreferred (address.interfaceIndex, address.address.ipv6Address());
#endif
        addresses.push_back (std::move (address));
    }

    // Freed only after the loop, because entry points into this list.
    freeifaddrs (first);
    return addresses;
}

std::string NetworkInterfaces::hostName()
{
    std::array<char, 256> name {};

    // Holding back one byte of the zeroed array keeps the text terminated even if the name is cut
    // off.
    if (gethostname (name.data(), name.size() - 1) != 0)
        return {};

    const std::string text (name.data());
    // Without a dot, find gives npos and the whole name is kept.
    return text.substr (0, text.find ('.'));
}
} // namespace cmachine
