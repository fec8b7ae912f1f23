/*
 * Carries out the socket work of the mDNS engine with Winsock. Each open function gives a new
 * handle to a MulticastSocket, sets options, joins the group where one is needed, binds or
 * connects, and makes the socket non-blocking; any early return closes the handle. waitReadable
 * reports which sockets have data and receive then takes one datagram. The interface for a
 * multicast send is chosen by a socket option instead of a control message, so
 * sendToMulticastGroup changes the state of the socket before it calls sendTo.
 */
#include "discovery/MulticastSocket.h"

#include "discovery/MdnsMessages.h"

#include <mswsock.h>

#include <array>
#include <cstring>
#include <system_error>

// Windows sockets: the socket library is started by the AdvertisedService that
// every engine operation is given (SocketLibrary). Datagrams are read with
// WSARecvMsg, which tells the interface each one came in on, so that a
// sender counts as on-link by the same rule as elsewhere.

namespace cmachine
{
namespace
{
// Winsock takes the value as a char pointer and its size as an int. The size follows from the type
// of value, so callers must pass the type the option expects.
template <typename Value>
bool setOption (SOCKET socket, int level, int option, const Value& value)
{
    return setsockopt (socket, level, option, reinterpret_cast<const char*> (&value), static_cast<int> (sizeof (value))) == 0;
}

// The result is in network byte order, ready for ip_mreq and for groupAddress.
in_addr groupIPv4()
{
    in_addr group {};
    inet_pton (AF_INET, "224.0.0.251", &group);
    return group;
}

in6_addr groupIPv6()
{
    in6_addr group {};
    inet_pton (AF_INET6, "ff02::fb", &group);
    return group;
}

/** Windows takes an interface index wherever an IPv4 interface address is
    expected when it is written as 0.0.0.index. */
in_addr interfaceByIndex (unsigned interfaceIndex)
{
    in_addr address {};
    // In network byte order the index ends up in the last octet: index 5 becomes the bytes 0, 0,
    // 0, 5.
    address.s_addr = htonl (interfaceIndex);
    return address;
}

/** Joining and choosing the outgoing interface take the index form too, but
    Wine passes it on to Linux, which reads it as an address and refuses it;
    the interface's own IPv4 address means the same to both. */
in_addr interfaceAddress (unsigned interfaceIndex)
{
    // The interface list is read anew on each call, so an address that has changed is picked up,
    // at the price of a query for every IPv4 join and every IPv4 choice of interface.
    if (const auto addresses = NetworkInterfaces::list())
        for (const auto& entry : *addresses)
            if (entry.interfaceIndex == interfaceIndex && entry.address.isIPv4())
            {
                in_addr address {};
                address.s_addr = entry.address.ipv4Address();
                return address;
            }

    // Reached when the list cannot be read or the interface has no IPv4 address in it.
    return interfaceByIndex (interfaceIndex);
}

// IPv6 names the interface by index, while the IPv4 request has only an address field, hence the
// detour through interfaceAddress.
bool join (SOCKET socket, bool ipv6, unsigned interfaceIndex)
{
    if (ipv6)
    {
        ipv6_mreq request {};
        request.ipv6mr_multiaddr = groupIPv6();
        request.ipv6mr_interface = interfaceIndex;
        return setOption (socket, IPPROTO_IPV6, IPV6_ADD_MEMBERSHIP, request);
    }

    ip_mreq request {};
    request.imr_multiaddr = groupIPv4();
    request.imr_interface = interfaceAddress (interfaceIndex);
    return setOption (socket, IPPROTO_IP, IP_ADD_MEMBERSHIP, request);
}

// Failures are ignored here. SO_REUSEADDR must be set before bind; on Windows it alone lets
// several sockets share a port, so openResponder needs no further option for that.
void setCommonOptions (SOCKET socket, bool ipv6)
{
    setOption (socket, SOL_SOCKET, SO_REUSEADDR, 1);

    if (ipv6)
    {
        setOption (socket, IPPROTO_IPV6, IPV6_MULTICAST_HOPS, 1);
        setOption (socket, IPPROTO_IPV6, IPV6_MULTICAST_LOOP, 1);
    }
    else
    {
        setOption (socket, IPPROTO_IP, IP_MULTICAST_TTL, static_cast<unsigned char> (1));
        setOption (socket, IPPROTO_IP, IP_MULTICAST_LOOP, static_cast<unsigned char> (1));
    }
}

// The setting stays on the socket until it is replaced. openOnInterface sets it once, and
// sendToMulticastGroup sets it again for each send that names an interface.
void setOutgoingInterface (SOCKET socket, bool ipv6, unsigned interfaceIndex)
{
    if (ipv6)
        setOption (socket, IPPROTO_IPV6, IPV6_MULTICAST_IF, static_cast<DWORD> (interfaceIndex));
    else
        setOption (socket, IPPROTO_IP, IP_MULTICAST_IF, interfaceAddress (interfaceIndex));
}

/** Each datagram then tells the interface it came in on. */
void reportArrivalInterface (SOCKET socket, bool ipv6)
{
    // One option name serves for both the request and the resulting message here, and
    // arrivalInterface compares against the same names.
    if (ipv6)
        setOption (socket, IPPROTO_IPV6, IPV6_PKTINFO, 1);
    else
        setOption (socket, IPPROTO_IP, IP_PKTINFO, 1);
}

/** WSARecvMsg is reached through a pointer that the socket provider gives. */
LPFN_WSARECVMSG findRecvMsg (SOCKET socket)
{
    GUID id = WSAID_WSARECVMSG;
    LPFN_WSARECVMSG function = nullptr;
    DWORD size = 0;

    if (WSAIoctl (socket, SIO_GET_EXTENSION_FUNCTION_POINTER, &id, sizeof (id), &function, sizeof (function), &size,
                  nullptr, nullptr)
        != 0)
        return nullptr;

    return function;
}

// Returns the index from the first packet info message of either family, or 0 when the datagram
// carried none. The header must have been filled by WSARecvMsg, which sets the length of the
// control data that is walked here.
unsigned arrivalInterface (WSAMSG& header)
{
    for (auto* message = WSA_CMSG_FIRSTHDR (&header); message != nullptr; message = WSA_CMSG_NXTHDR (&header, message))
    {
        if (message->cmsg_level == IPPROTO_IP && message->cmsg_type == IP_PKTINFO)
        {
            IN_PKTINFO info {};
            // The data is copied out because its place in the buffer need not suit the alignment
            // of the structure.
            std::memcpy (&info, WSA_CMSG_DATA (message), sizeof (info));
            return static_cast<unsigned> (info.ipi_ifindex);
        }

        if (message->cmsg_level == IPPROTO_IPV6 && message->cmsg_type == IPV6_PKTINFO)
        {
            IN6_PKTINFO info {};
            std::memcpy (&info, WSA_CMSG_DATA (message), sizeof (info));
            return static_cast<unsigned> (info.ipi6_ifindex);
        }
    }

    return 0;
}

/** Without WSARecvMsg the arrival interface stays unknown, and a sender
    counts as on-link when it is on the subnet of any interface. */
std::optional<Datagram> receiveFrom (SOCKET socket, std::uint8_t* buffer, std::size_t capacity)
{
    sockaddr_storage sender {};
    // Goes in as the size of the buffer and comes back as the length of the sender's address.
    int senderLength = sizeof (sender);
    const auto received = recvfrom (socket, reinterpret_cast<char*> (buffer), static_cast<int> (capacity), 0,
                                    reinterpret_cast<sockaddr*> (&sender), &senderLength);

    // Covers errors and the case that nothing is waiting; an empty datagram has size 0 and is
    // returned.
    if (received < 0)
        return std::nullopt;

    Datagram datagram;
    datagram.size = static_cast<std::size_t> (received);
    datagram.sender = SocketAddress (reinterpret_cast<const sockaddr*> (&sender), static_cast<std::size_t> (senderLength));
    return datagram;
}

bool unblock (SOCKET socket)
{
    // Any value other than 0 switches non-blocking mode on.
    u_long nonBlocking = 1;
    // MinGW's FIONBIO is unsigned; the function takes a signed command.
    return ioctlsocket (socket, static_cast<long> (FIONBIO), &nonBlocking) == 0;
}

// The socket is unblocked only if bind succeeded, so false can mean that either step failed.
bool bindAndUnblock (SOCKET socket, const SocketAddress& address)
{
    return bind (socket, address.get(), static_cast<int> (address.length())) == 0 && unblock (socket);
}

// Copies the address bytes as they are, because SocketAddress::ipv4 is given network byte order
// throughout this code.
SocketAddress groupAddress (bool ipv6)
{
    if (ipv6)
    {
        std::array<std::uint8_t, 16> bytes {};
        const auto group = groupIPv6();
        std::memcpy (bytes.data(), &group, bytes.size());
        return SocketAddress::ipv6 (bytes, mdnsPort);
    }

    const auto group = groupIPv4();
    std::uint32_t address = 0;
    std::memcpy (&address, &group, sizeof (address));
    return SocketAddress::ipv4 (address, mdnsPort);
}
} // namespace

MulticastSocket::MulticastSocket (NativeSocket handleToUse, bool isIPv6Socket) : handle (handleToUse), ipv6 (isIPv6Socket) {}

MulticastSocket::MulticastSocket (MulticastSocket&& other) noexcept : handle (other.handle), ipv6 (other.ipv6)
{
    // Leaves other without a handle, so that only the new owner closes it.
    other.handle = INVALID_SOCKET;
}

// The previous handle goes to other and is closed when other is destroyed.
MulticastSocket& MulticastSocket::operator= (MulticastSocket&& other) noexcept
{
    std::swap (handle, other.handle);
    std::swap (ipv6, other.ipv6);
    return *this;
}

MulticastSocket::~MulticastSocket()
{
    // Winsock handles are closed with closesocket, not with close or CloseHandle.
    if (handle != INVALID_SOCKET)
        closesocket (handle);
}

// A socket for one interface: it joins the group there, sends multicast there and is bound to the
// given address. Without the membership it would miss the group's traffic, so a failed join
// returns nullopt.
std::optional<MulticastSocket> MulticastSocket::openOnInterface (const InterfaceAddress& address)
{
    const bool v6 = address.address.isIPv6();
    MulticastSocket result (socket (v6 ? AF_INET6 : AF_INET, SOCK_DGRAM, IPPROTO_UDP), v6);

    if (result.handle == INVALID_SOCKET)
        return std::nullopt;

    setCommonOptions (result.handle, v6);

    if (! join (result.handle, v6, address.interfaceIndex))
        return std::nullopt;

    setOutgoingInterface (result.handle, v6, address.interfaceIndex);
    reportArrivalInterface (result.handle, v6);

    // With port 0 the system chooses a free port; localPort tells which.
    if (! bindAndUnblock (result.handle, address.address.withPort (0)))
        return std::nullopt;

    return result;
}

// Creates the socket that listens on the mDNS port for one family across all the given interfaces.
// The indices should be distinct, as NetworkInterfaces::interfaceIndices delivers them.
std::optional<MulticastSocket> MulticastSocket::openResponder (bool v6, const std::vector<unsigned>& interfaceIndices)
{
    MulticastSocket result (socket (v6 ? AF_INET6 : AF_INET, SOCK_DGRAM, IPPROTO_UDP), v6);

    if (result.handle == INVALID_SOCKET)
        return std::nullopt;

    setCommonOptions (result.handle, v6);

    // Keeps the IPv6 socket off IPv4 traffic, which leaves that to a responder of its own. The
    // option has to be set before bind.
    if (v6)
        setOption (result.handle, IPPROTO_IPV6, IPV6_V6ONLY, 1);

    int joined = 0;

    for (const auto index : interfaceIndices)
        joined += join (result.handle, v6, index) ? 1 : 0;

    // Interfaces that refuse the join are skipped. Only when none accepted, or the list was empty,
    // is the socket given up.
    if (joined == 0)
        return std::nullopt;

    reportArrivalInterface (result.handle, v6);
    // Bound to the wildcard address, one socket serves every interface joined above, and
    // reportArrivalInterface makes the datagrams distinguishable.
    const auto wildcard = v6 ? SocketAddress::ipv6 ({}, mdnsPort) : SocketAddress::ipv4 (0, mdnsPort);

    if (! bindAndUnblock (result.handle, wildcard))
        return std::nullopt;

    return result;
}

// An IPv4 socket tied to the mDNS port of this machine. It joins no group and asks for no arrival
// reports, since its only peer is the loopback address.
std::optional<MulticastSocket> MulticastSocket::openLoopback()
{
    MulticastSocket result (socket (AF_INET, SOCK_DGRAM, IPPROTO_UDP), false);

    if (result.handle == INVALID_SOCKET)
        return std::nullopt;

    setOption (result.handle, SOL_SOCKET, SO_REUSEADDR, 1);
    const auto loopback = SocketAddress::ipv4 (htonl (INADDR_LOOPBACK), mdnsPort);

    // connect on a UDP socket sends nothing; it sets the peer, filters out datagrams from others
    // and gives the socket a local port. It runs before unblock, as bind does in bindAndUnblock.
    if (connect (result.handle, loopback.get(), static_cast<int> (loopback.length())) != 0 || ! unblock (result.handle))
        return std::nullopt;

    return result;
}

// Meaningful once the socket is bound or connected; getsockname fails on a socket that is neither.
std::optional<std::uint16_t> MulticastSocket::localPort() const
{
    sockaddr_storage local {};
    int length = sizeof (local);

    if (getsockname (handle, reinterpret_cast<sockaddr*> (&local), &length) != 0)
        return std::nullopt;

    return SocketAddress (reinterpret_cast<const sockaddr*> (&local), static_cast<std::size_t> (length)).port();
}

bool MulticastSocket::sendToMulticastGroup (ByteView message, unsigned interfaceIndex) const
{
    // The choice outlasts this call: a later send to the group with index 0 leaves through the
    // interface set last.
    if (interfaceIndex != 0)
        setOutgoingInterface (handle, ipv6, interfaceIndex);

    return sendTo (message, groupAddress (ipv6));
}

// The interface index is not consulted here: a unicast datagram follows the routing table, and a
// multicast one follows the option set by setOutgoingInterface.
bool MulticastSocket::sendTo (ByteView message, const SocketAddress& destination, unsigned) const
{
    const auto sent = sendto (handle, reinterpret_cast<const char*> (message.data), static_cast<int> (message.size), 0,
                              destination.get(), static_cast<int> (destination.length()));
    // On failure sent is SOCKET_ERROR, which is -1 and so matches no message size.
    return sent == static_cast<int> (message.size);
}

std::optional<Datagram> MulticastSocket::receive (std::uint8_t* buffer, std::size_t capacity) const
{
    // Looked up once, with the socket of the first call, and then used for all sockets. A null
    // result is kept too, so every receive then goes through receiveFrom.
    static const auto recvMsg = findRecvMsg (handle);

    if (recvMsg == nullptr)
        return receiveFrom (handle, buffer, capacity);

    sockaddr_storage sender {};
    // Room for one packet info message of each family, so either kind fits whichever family the
    // socket has.
    std::array<char, WSA_CMSG_SPACE (sizeof (IN6_PKTINFO)) + WSA_CMSG_SPACE (sizeof (IN_PKTINFO))> control {};
    // WSABUF puts the length before the pointer, the reverse of iovec.
    WSABUF data { static_cast<ULONG> (capacity), reinterpret_cast<CHAR*> (buffer) };
    WSAMSG header {};
    header.name = reinterpret_cast<sockaddr*> (&sender);
    header.namelen = sizeof (sender);
    header.lpBuffers = &data;
    header.dwBufferCount = 1;
    header.Control = { static_cast<ULONG> (control.size()), control.data() };
    DWORD received = 0;

    if (recvMsg (handle, &header, &received, nullptr, nullptr) != 0)
        return std::nullopt;

    Datagram datagram;
    datagram.size = received;
    // namelen now holds the length of the address that was written, no longer the size of the
    // buffer.
    datagram.sender = SocketAddress (reinterpret_cast<const sockaddr*> (&sender), static_cast<std::size_t> (header.namelen));
    datagram.arrivalIndex = arrivalInterface (header);
    return datagram;
}

// The result holds positions in sockets. It is empty after a timeout, and nullopt when select
// fails, which on Windows includes a call with no sockets at all.
std::optional<std::vector<std::size_t>> MulticastSocket::waitReadable (const std::vector<MulticastSocket>& sockets, int timeoutMs)
{
    fd_set readable;
    FD_ZERO (&readable);

    for (const auto& socket : sockets)
        FD_SET (socket.handle, &readable);

    // select wants seconds and microseconds: 1500 ms become 1 s and 500 * 1000 = 500000
    // microseconds.
    timeval timeout { timeoutMs / 1000, (timeoutMs % 1000) * 1000 };

    // Windows ignores the first argument. On return the set contains only the sockets that are
    // ready, which is why it is tested below against the full list.
    if (select (0, &readable, nullptr, nullptr, &timeout) == SOCKET_ERROR)
        return std::nullopt;

    std::vector<std::size_t> ready;

    for (std::size_t i = 0; i < sockets.size(); ++i)
        if (FD_ISSET (sockets[i].handle, &readable))
            ready.push_back (i);

    return ready;
}

// Winsock keeps its error code apart from errno, and a later socket call can replace it, so the
// text has to be fetched straight after the failure.
std::string MulticastSocket::lastErrorText() { return std::system_category().message (WSAGetLastError()); }
} // namespace cmachine
