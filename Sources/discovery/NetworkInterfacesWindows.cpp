#include "discovery/NetworkInterfaces.h"

#include <iphlpapi.h>

#include <vector>

namespace cmachine
{
namespace
{
constexpr ULONG initialBufferSize = 8000;
constexpr int maxRetries = 4;

bool isTeredo (const IP_ADAPTER_ADDRESSES& adapter)
{
    return adapter.IfType == IF_TYPE_TUNNEL && adapter.TunnelType == TUNNEL_TYPE_TEREDO;
}

/** Windows has no point-to-point flag: dial-up links and tunnels (VPNs,
    6to4, ISATAP) are told by their interface type. Either reaches hosts that
    are not on any local link, and a sender on their subnets is no neighbour. */
bool isPointToPoint (const IP_ADAPTER_ADDRESSES& adapter)
{
    return adapter.IfType == IF_TYPE_PPP || adapter.IfType == IF_TYPE_TUNNEL;
}

/** One index names an interface for both families; Ipv6IfIndex repeats it
    where IPv6 runs. Wine leaves Ipv6IfIndex at 0 even on an interface with
    IPv6 addresses, and an IPv6 address must still name its interface, as the
    index that datagrams report they came in on. */
unsigned ipv6Index (const IP_ADAPTER_ADDRESSES& adapter)
{
    return adapter.Ipv6IfIndex != 0 ? adapter.Ipv6IfIndex : adapter.IfIndex;
}

InterfaceAddress describe (const IP_ADAPTER_ADDRESSES& adapter, const IP_ADAPTER_UNICAST_ADDRESS& unicast)
{
    InterfaceAddress result;
    result.interfaceName = adapter.AdapterName != nullptr ? adapter.AdapterName : "";
    result.address = SocketAddress (unicast.Address.lpSockaddr, static_cast<std::size_t> (unicast.Address.iSockaddrLength));
    result.interfaceIndex = result.address.isIPv6() ? ipv6Index (adapter) : adapter.IfIndex;
    result.up = adapter.OperStatus == IfOperStatusUp;
    result.running = result.up;
    result.multicast = (adapter.Flags & IP_ADAPTER_NO_MULTICAST) == 0;
    result.pointToPoint = isPointToPoint (adapter);
    result.prefixLength = unicast.OnLinkPrefixLength;
    result.preferred = ! result.address.isIPv6() || unicast.DadState == IpDadStatePreferred;
    return result;
}
} // namespace

std::optional<std::vector<InterfaceAddress>> NetworkInterfaces::list()
{
    constexpr ULONG flags = GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST;
    ULONG size = initialBufferSize;
    std::vector<unsigned char> buffer;
    ULONG result = ERROR_BUFFER_OVERFLOW;

    for (int attempt = 0; attempt <= maxRetries && result == ERROR_BUFFER_OVERFLOW; ++attempt)
    {
        buffer.assign (size, 0);
        result = GetAdaptersAddresses (AF_UNSPEC, flags, nullptr, reinterpret_cast<IP_ADAPTER_ADDRESSES*> (buffer.data()), &size);
    }

    if (result != NO_ERROR)
        return std::nullopt;

    std::vector<InterfaceAddress> addresses;

    for (auto* adapter = reinterpret_cast<const IP_ADAPTER_ADDRESSES*> (buffer.data()); adapter != nullptr; adapter = adapter->Next)
    {
        if (isTeredo (*adapter))
            continue;

        for (auto* unicast = adapter->FirstUnicastAddress; unicast != nullptr; unicast = unicast->Next)
        {
            auto entry = describe (*adapter, *unicast);

            if (entry.address.isIPv4() || entry.address.isIPv6())
                addresses.push_back (std::move (entry));
        }
    }

    return addresses;
}

std::string NetworkInterfaces::hostName()
{
    wchar_t name[128] {};
    DWORD length = 127;

    if (! GetComputerNameExW (ComputerNamePhysicalDnsHostname, name, &length))
        return {};

    const auto bytes = WideCharToMultiByte (CP_UTF8, 0, name, static_cast<int> (length), nullptr, 0, nullptr, nullptr);
    std::string text (static_cast<std::size_t> (bytes > 0 ? bytes : 0), '\0');

    if (bytes > 0)
        WideCharToMultiByte (CP_UTF8, 0, name, static_cast<int> (length), text.data(), bytes, nullptr, nullptr);

    return text;
}
} // namespace cmachine
