/*
 * Decides which interface addresses mDNS can work with and whether a sender is a neighbour on one
 * of their subnets. The functions work on a list of addresses that the caller passes in; only
 * primaryIPv4Address fetches the list itself. The same isUsable test stands behind usable and
 * isOnLink, so a sender is accepted only by way of an address that mDNS would use. IPv4 addresses
 * are kept in network byte order and converted only where arithmetic needs it.
 */
#include "discovery/NetworkInterfaces.h"

#include <algorithm>

namespace cmachine
{
namespace
{
// In host byte order, so each use has to pass it through htonl.
constexpr std::uint32_t loopbackIPv4 = 0x7F000001;

bool isExcludedIPv4 (const SocketAddress& address) { return address.ipv4Address() == htonl (loopbackIPv4); }

// The second form is the IPv4 loopback address mapped into IPv6, which a comparison with ::1 alone
// would let through.
bool isExcludedIPv6 (const SocketAddress& address)
{
    static constexpr std::array<std::uint8_t, 16> loopback { 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1 };
    static constexpr std::array<std::uint8_t, 16> mappedLoopback { 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 127, 0, 0, 1 };
    const auto bytes = address.ipv6Address();
    return bytes == loopback || bytes == mappedLoopback;
}

bool isUsable (const InterfaceAddress& entry)
{
    if (! entry.up || ! entry.running || ! entry.multicast || entry.pointToPoint)
        return false;

    if (entry.address.isIPv4())
        return ! isExcludedIPv4 (entry.address);

    // Only IPv6 entries are held to preferred. An entry of neither family fails here.
    return entry.address.isIPv6() && entry.preferred && ! isExcludedIPv6 (entry.address);
}

// Compares bit by bit from the most significant bit of the first byte. With a prefix of 20, third
// bytes 5 and 17 differ at bit 19, where the mask is 0x80 >> 3 = 0x10, so the result is false. A
// prefix of 0 matches everything, and the cap at maxLength prevents reading past the address.
bool samePrefix (const std::uint8_t* a, const std::uint8_t* b, unsigned prefixLength, unsigned maxLength)
{
    const auto bits = std::min (prefixLength, maxLength);

    for (unsigned bit = 0; bit < bits; ++bit)
    {
        const auto mask = static_cast<std::uint8_t> (0x80 >> (bit % 8));

        if ((a[bit / 8] & mask) != (b[bit / 8] & mask))
            return false;
    }

    return true;
}

// Tests the ten bits of fe80::/10: the mask 0xC0 accepts second bytes from 0x80 to 0xBF.
bool isLinkLocalIPv6 (const std::array<std::uint8_t, 16>& address) { return address[0] == 0xFE && (address[1] & 0xC0) == 0x80; }

// Both addresses are in network byte order, so their first byte in memory is the first octet on
// any processor, as samePrefix requires.
bool sameIPv4Subnet (const InterfaceAddress& entry, std::uint32_t address)
{
    const auto local = entry.address.ipv4Address();
    return samePrefix (reinterpret_cast<const std::uint8_t*> (&local), reinterpret_cast<const std::uint8_t*> (&address),
                       entry.prefixLength, 32);
}

/** 0.0.0.0/8, multicast, and 240.0.0.0/4 with the limited broadcast: none of
    them is the address of one host. */
bool isNeverAHost (std::uint32_t networkOrderAddress)
{
    // Network byte order places the first octet first in memory.
    const auto first = reinterpret_cast<const std::uint8_t*> (&networkOrderAddress)[0];
    return first == 0 || first >= 224;
}

/** The first and the last address of a subnet name the subnet itself and all
    of its hosts; only subnets of /31 and /32 have no such addresses. */
bool isNetworkOrBroadcastOf (const InterfaceAddress& entry, std::uint32_t networkOrderAddress)
{
    // Refusing prefixes above 30 also keeps the shifts below under 32 bits, where they are
    // defined.
    if (! entry.address.isIPv4() || entry.prefixLength > 30 || ! sameIPv4Subnet (entry, networkOrderAddress))
        return false;

    // For a /24 the mask is 0xFF: a last octet of 0 or 255 gives true, while 7 gives false.
    const auto hostBits = ntohl (networkOrderAddress) & (0xFFFFFFFFu >> entry.prefixLength);
    return hostBits == 0 || hostBits == (0xFFFFFFFFu >> entry.prefixLength);
}

bool sharesSubnet (const InterfaceAddress& entry, const SocketAddress& sender)
{
    if (entry.address.isIPv4() && sender.isIPv4())
        return sameIPv4Subnet (entry, sender.ipv4Address());

    if (entry.address.isIPv6() && sender.isIPv6())
    {
        const auto local = entry.address.ipv6Address();
        const auto remote = sender.ipv6Address();
        // A link-local sender matches any IPv6 entry, whatever its prefix; the arrival index in
        // isOnLink is what ties it to one link.
        return isLinkLocalIPv6 (remote) || samePrefix (local.data(), remote.data(), entry.prefixLength, 128);
    }

    return false;
}
} // namespace

std::vector<InterfaceAddress> NetworkInterfaces::usable (const std::vector<InterfaceAddress>& addresses)
{
    std::vector<InterfaceAddress> result;
    std::copy_if (addresses.begin(), addresses.end(), std::back_inserter (result), isUsable);
    return result;
}

std::vector<unsigned> NetworkInterfaces::interfaceIndices (const std::vector<InterfaceAddress>& usableAddresses, bool ipv6)
{
    std::vector<unsigned> indices;

    // An interface often has several IPv6 addresses but is listed once, because openResponder
    // joins the group once per index. Usability is not tested here, so the input should come from
    // usable.
    for (const auto& entry : usableAddresses)
        if (entry.address.isIPv6() == ipv6 && std::find (indices.begin(), indices.end(), entry.interfaceIndex) == indices.end())
            indices.push_back (entry.interfaceIndex);

    return indices;
}

bool NetworkInterfaces::isOnLink (const std::vector<InterfaceAddress>& addresses, unsigned arrivalIndex, const SocketAddress& sender)
{
    // Has to come first: a subnet's broadcast address lies inside that subnet and would pass the
    // test below.
    if (sender.isIPv4() && isNoHostIPv4 (addresses, sender.ipv4Address()))
        return false;

    return std::any_of (addresses.begin(), addresses.end(), [&] (const InterfaceAddress& entry) {
        // With a known arrival index, a sender whose address belongs to the subnet of another
        // interface is refused; with 0 the subnets of all usable interfaces count.
        return isUsable (entry) && (arrivalIndex == 0 || entry.interfaceIndex == arrivalIndex) && sharesSubnet (entry, sender);
    });
}

bool NetworkInterfaces::isNoHostIPv4 (const std::vector<InterfaceAddress>& addresses, std::uint32_t address)
{
    // Every subnet counts here, usable or not: a directed broadcast reaches
    // all hosts of a subnet whatever mDNS makes of its interface.
    return isNeverAHost (address)
        || std::any_of (addresses.begin(), addresses.end(), [&] (const InterfaceAddress& entry) { return isNetworkOrBroadcastOf (entry, address); });
}

std::uint32_t NetworkInterfaces::primaryIPv4Address()
{
    if (const auto addresses = list())
        for (const auto& entry : usable (*addresses))
            if (entry.address.isIPv4())
                return entry.address.ipv4Address();

    // Also the answer when the list cannot be read, so callers cannot tell that apart from having
    // no usable address.
    return htonl (loopbackIPv4);
}
} // namespace cmachine
