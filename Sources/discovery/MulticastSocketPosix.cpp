/*
 * Opens, drives and closes the UDP sockets of the mDNS engine with POSIX calls. The three open
 * functions put a fresh descriptor into a MulticastSocket at once, so an early return of nullopt
 * also closes it. Options and group memberships are set before the socket is bound or connected,
 * and non-blocking mode comes last. A caller hands its sockets to waitReadable and calls receive
 * on those it reports, while sendToMulticastGroup and sendTo put datagrams out. The interface
 * index travels as a control message both ways: written for a send, read back after a receive.
 */
#include "discovery/MulticastSocket.h"

#include "discovery/MdnsMessages.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

namespace cmachine
{
namespace
{
// The value socket() returns on failure, so a failed open and a moved-from object look alike and
// the destructor skips both.
constexpr NativeSocket invalidSocket = -1;

// The option size is taken from the type of value, so callers must pass exactly the type the
// option expects, such as the casts to unsigned char below.
template <typename Value>
bool setOption (int socket, int level, int option, const Value& value)
{
    return setsockopt (socket, level, option, &value, sizeof (value)) == 0;
}

// inet_pton writes network byte order, the form that both the membership request and groupAddress
// need.
in_addr groupIPv4()
{
    in_addr group {};
    inet_pton (AF_INET, "224.0.0.251", &group);
    return group;
}

// The ff02 prefix has link-local scope, so the address alone does not say which link is meant; an
// interface index has to go with it.
in6_addr groupIPv6()
{
    in6_addr group {};
    inet_pton (AF_INET6, "ff02::fb", &group);
    return group;
}

// ip_mreqn, unlike ip_mreq, can name the interface by index, so the join needs no lookup of the
// interface's IPv4 address.
bool joinIPv4 (int socket, unsigned interfaceIndex)
{
    ip_mreqn request {};
    request.imr_multiaddr = groupIPv4();
    request.imr_ifindex = static_cast<int> (interfaceIndex);
    return setOption (socket, IPPROTO_IP, IP_ADD_MEMBERSHIP, request);
}

bool joinIPv6 (int socket, unsigned interfaceIndex)
{
    ipv6_mreq request {};
    request.ipv6mr_multiaddr = groupIPv6();
    request.ipv6mr_interface = interfaceIndex;
    return setOption (socket, IPPROTO_IPV6, IPV6_JOIN_GROUP, request);
}

/** Reuse, scope limited to the link, our own packets looped back: the
    options every mDNS socket of the engine shares. Their failure is harmless. */
void setCommonOptions (int socket, bool ipv6)
{
    // Address reuse is checked at bind time, so this has to be set before bindAndUnblock.
    setOption (socket, SOL_SOCKET, SO_REUSEADDR, 1);

    if (ipv6)
    {
        setOption (socket, IPPROTO_IPV6, IPV6_MULTICAST_HOPS, 1);
        setOption (socket, IPPROTO_IPV6, IPV6_MULTICAST_LOOP, 1u);
    }
    else
    {
        // The IPv4 pair takes a single byte here, while the IPv6 pair above takes int-sized
        // values.
        setOption (socket, IPPROTO_IP, IP_MULTICAST_TTL, static_cast<unsigned char> (1));
        setOption (socket, IPPROTO_IP, IP_MULTICAST_LOOP, static_cast<unsigned char> (1));
    }
}

// Sets the socket's default for multicast sends. A control message from outgoingInterface takes
// precedence over it for one datagram.
void setOutgoingInterface (int socket, bool ipv6, unsigned interfaceIndex)
{
    if (ipv6)
    {
        setOption (socket, IPPROTO_IPV6, IPV6_MULTICAST_IF, interfaceIndex);
    }
    else
    {
        ip_mreqn request {};
        request.imr_ifindex = static_cast<int> (interfaceIndex);
        setOption (socket, IPPROTO_IP, IP_MULTICAST_IF, request);
    }
}

/** Each datagram then tells the interface it came in on. */
void reportArrivalInterface (int socket, bool ipv6)
{
    // IPv6 has two names for this: IPV6_RECVPKTINFO switches the reports on, and each report then
    // arrives as IPV6_PKTINFO, which arrivalInterface looks for.
    if (ipv6)
        setOption (socket, IPPROTO_IPV6, IPV6_RECVPKTINFO, 1);
    else
        setOption (socket, IPPROTO_IP, IP_PKTINFO, 1);
}

bool bindAndUnblock (int socket, const SocketAddress& address)
{
    if (bind (socket, address.get(), static_cast<socklen_t> (address.length())) != 0)
        return false;

    // F_SETFL replaces the status flags as a whole, so the present ones are read first and
    // O_NONBLOCK is added to them.
    const auto flags = fcntl (socket, F_GETFL, 0);
    return flags >= 0 && fcntl (socket, F_SETFL, flags | O_NONBLOCK) == 0;
}

int newSocket (bool ipv6) { return socket (ipv6 ? AF_INET6 : AF_INET, SOCK_DGRAM, IPPROTO_UDP); }

// The bytes are copied unchanged, so the IPv4 address reaches SocketAddress::ipv4 in network byte
// order, as the loopback address does in openLoopback.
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

/** A control message that names the interface a datagram leaves through. */
struct OutgoingInterface
{
    // Sized for the larger in6_pktinfo, so in_pktinfo fits as well. The alignment is needed
    // because the buffer is accessed through a cmsghdr pointer.
    alignas (cmsghdr) std::array<char, CMSG_SPACE (sizeof (in6_pktinfo))> buffer {};
    // Bytes of buffer in use; 0 means there is no message and sendTo passes none.
    std::size_t length = 0;
};

OutgoingInterface outgoingInterface (bool ipv6, unsigned interfaceIndex)
{
    OutgoingInterface control;

    // Index 0 stands for no particular interface, so the choice is left to the socket's settings
    // and the routing table.
    if (interfaceIndex == 0)
        return control;

    // This header only lets the CMSG macros find their way in the buffer; sendTo fills its own.
    // The buffer has room for a whole message, so CMSG_FIRSTHDR does not return null.
    msghdr header {};
    header.msg_control = control.buffer.data();
    header.msg_controllen = control.buffer.size();
    auto* message = CMSG_FIRSTHDR (&header);

    if (ipv6)
    {
        // Only the index is set. The source address stays zero, which leaves its choice to the
        // system.
        in6_pktinfo info {};
        info.ipi6_ifindex = interfaceIndex;
        message->cmsg_level = IPPROTO_IPV6;
        message->cmsg_type = IPV6_PKTINFO;
        // CMSG_LEN leaves out the padding at the end and CMSG_SPACE includes it. On 64-bit Linux
        // the 20 bytes of in6_pktinfo give 16 + 20 = 36 here and 40 for control.length.
        message->cmsg_len = CMSG_LEN (sizeof (info));
        std::memcpy (CMSG_DATA (message), &info, sizeof (info));
        control.length = CMSG_SPACE (sizeof (info));
    }
    else
    {
        in_pktinfo info {};
        info.ipi_ifindex = static_cast<int> (interfaceIndex);
        message->cmsg_level = IPPROTO_IP;
        message->cmsg_type = IP_PKTINFO;
        message->cmsg_len = CMSG_LEN (sizeof (info));
        std::memcpy (CMSG_DATA (message), &info, sizeof (info));
        control.length = CMSG_SPACE (sizeof (info));
    }

    return control;
}

// Walks the control messages that recvmsg stored and returns the index from the first packet info
// of either family, or 0 when there is none. NetworkInterfaces::isOnLink reads 0 as an unknown
// interface.
unsigned arrivalInterface (msghdr& header)
{
    for (auto* message = CMSG_FIRSTHDR (&header); message != nullptr; message = CMSG_NXTHDR (&header, message))
    {
        if (message->cmsg_level == IPPROTO_IP && message->cmsg_type == IP_PKTINFO)
        {
            in_pktinfo info {};
            // Copied rather than cast, because CMSG_DATA need not be aligned for the structure.
            std::memcpy (&info, CMSG_DATA (message), sizeof (info));
            return static_cast<unsigned> (info.ipi_ifindex);
        }

        if (message->cmsg_level == IPPROTO_IPV6 && message->cmsg_type == IPV6_PKTINFO)
        {
            in6_pktinfo info {};
            std::memcpy (&info, CMSG_DATA (message), sizeof (info));
            return info.ipi6_ifindex;
        }
    }

    return 0;
}
} // namespace

MulticastSocket::MulticastSocket (NativeSocket handleToUse, bool isIPv6Socket) : handle (handleToUse), ipv6 (isIPv6Socket) {}

MulticastSocket::MulticastSocket (MulticastSocket&& other) noexcept : handle (other.handle), ipv6 (other.ipv6)
{
    // Ownership has moved; without this both destructors would close the same descriptor.
    other.handle = invalidSocket;
}

// Swapping hands the old descriptor to other, whose destructor closes it later. Moving an object
// onto itself changes nothing.
MulticastSocket& MulticastSocket::operator= (MulticastSocket&& other) noexcept
{
    std::swap (handle, other.handle);
    std::swap (ipv6, other.ipv6);
    return *this;
}

MulticastSocket::~MulticastSocket()
{
    if (handle != invalidSocket)
        close (handle);
}

// The family of the address decides the family of the socket. A failed join gives up, since the
// socket would not hear the group, while failed options are ignored.
std::optional<MulticastSocket> MulticastSocket::openOnInterface (const InterfaceAddress& address)
{
    const bool v6 = address.address.isIPv6();
    MulticastSocket result (newSocket (v6), v6);

    if (result.handle == invalidSocket)
        return std::nullopt;

    setCommonOptions (result.handle, v6);

    if (! (v6 ? joinIPv6 (result.handle, address.interfaceIndex) : joinIPv4 (result.handle, address.interfaceIndex)))
        return std::nullopt;

    setOutgoingInterface (result.handle, v6, address.interfaceIndex);
    reportArrivalInterface (result.handle, v6);

    // Port 0 lets the system pick a free port, which localPort can read afterwards.
    if (! bindAndUnblock (result.handle, address.address.withPort (0)))
        return std::nullopt;

    return result;
}

std::optional<MulticastSocket> MulticastSocket::openResponder (bool v6, const std::vector<unsigned>& interfaceIndices)
{
    MulticastSocket result (newSocket (v6), v6);

    if (result.handle == invalidSocket)
        return std::nullopt;

    setCommonOptions (result.handle, v6);
    // A system mDNS daemon may own the port already; both must hear the group.
    setOption (result.handle, SOL_SOCKET, SO_REUSEPORT, 1);

    // Must come before bind: otherwise the IPv6 wildcard could claim the port for IPv4 too and
    // collide with an IPv4 responder.
    if (v6)
        setOption (result.handle, IPPROTO_IPV6, IPV6_V6ONLY, 1);

    // One membership per interface: a second join of the same group on the
    // same interface fails, whatever address it names.
    int joined = 0;

    for (const auto index : interfaceIndices)
        joined += (v6 ? joinIPv6 (result.handle, index) : joinIPv4 (result.handle, index)) ? 1 : 0;

    // One successful join is enough, so an interface that refuses does not stop the others. An
    // empty index list ends here as well.
    if (joined == 0)
        return std::nullopt;

    reportArrivalInterface (result.handle, v6);
    // The wildcard address lets the socket take datagrams sent to the group as well as those sent
    // directly to this machine.
    const auto wildcard = v6 ? SocketAddress::ipv6 ({}, mdnsPort) : SocketAddress::ipv4 (0, mdnsPort);

    if (! bindAndUnblock (result.handle, wildcard))
        return std::nullopt;

    return result;
}

std::optional<MulticastSocket> MulticastSocket::openLoopback()
{
    MulticastSocket result (newSocket (false), false);

    if (result.handle == invalidSocket)
        return std::nullopt;

    setOption (result.handle, SOL_SOCKET, SO_REUSEADDR, 1);
    const auto loopback = SocketAddress::ipv4 (htonl (INADDR_LOOPBACK), mdnsPort);

    // Connecting a UDP socket sends nothing. It fixes the peer, so only datagrams from that
    // address and port are received, and it makes the system choose a local port.
    if (connect (result.handle, loopback.get(), static_cast<socklen_t> (loopback.length())) != 0)
        return std::nullopt;

    const auto flags = fcntl (result.handle, F_GETFL, 0);

    if (flags < 0 || fcntl (result.handle, F_SETFL, flags | O_NONBLOCK) != 0)
        return std::nullopt;

    return result;
}

// Asks the system for the bound address, which is the only way to learn a port it chose itself.
std::optional<std::uint16_t> MulticastSocket::localPort() const
{
    sockaddr_storage local {};
    socklen_t length = sizeof (local);

    if (getsockname (handle, reinterpret_cast<sockaddr*> (&local), &length) != 0)
        return std::nullopt;

    return SocketAddress (reinterpret_cast<const sockaddr*> (&local), length).port();
}

bool MulticastSocket::sendToMulticastGroup (ByteView message, unsigned interfaceIndex) const
{
    return sendTo (message, groupAddress (ipv6), interfaceIndex);
}

// True only when the whole message was accepted. The socket does not block, so a full send buffer
// gives false instead of a wait.
bool MulticastSocket::sendTo (ByteView message, const SocketAddress& destination, unsigned interfaceIndex) const
{
    auto control = outgoingInterface (destination.isIPv6(), interfaceIndex);
    auto target = destination;
    // iovec has no const form; sendmsg only reads from the message. The header points to data,
    // target and control, so all three must live until the call returns.
    iovec data { const_cast<std::uint8_t*> (message.data), message.size };
    msghdr header {};
    header.msg_name = target.get();
    header.msg_namelen = static_cast<socklen_t> (target.length());
    header.msg_iov = &data;
    header.msg_iovlen = 1;
    header.msg_control = control.length > 0 ? control.buffer.data() : nullptr;
    header.msg_controllen = control.length;
    return sendmsg (handle, &header, 0) == static_cast<ssize_t> (message.size);
}

// Returns nullopt both on an error and when nothing is waiting. An empty datagram is a result of
// size 0. The buffer must hold the longest expected datagram, because recvmsg discards what does
// not fit.
std::optional<Datagram> MulticastSocket::receive (std::uint8_t* buffer, std::size_t capacity) const
{
    sockaddr_storage sender {};
    alignas (cmsghdr) std::array<char, 256> control {};
    iovec data { buffer, capacity };
    msghdr header {};
    header.msg_name = &sender;
    header.msg_namelen = sizeof (sender);
    header.msg_iov = &data;
    header.msg_iovlen = 1;
    header.msg_control = control.data();
    header.msg_controllen = control.size();

    const auto received = recvmsg (handle, &header, 0);

    if (received < 0)
        return std::nullopt;

    Datagram datagram;
    datagram.size = static_cast<std::size_t> (received);
    // recvmsg has replaced msg_namelen with the real length of the sender's address, which differs
    // between IPv4 and IPv6.
    datagram.sender = SocketAddress (reinterpret_cast<const sockaddr*> (&sender), header.msg_namelen);
    datagram.arrivalIndex = arrivalInterface (header);
    return datagram;
}

// Returns positions in sockets, not descriptors. A timeout gives an empty vector and a failed poll
// gives nullopt.
std::optional<std::vector<std::size_t>> MulticastSocket::waitReadable (const std::vector<MulticastSocket>& sockets, int timeoutMs)
{
    std::vector<pollfd> watched;

    for (const auto& socket : sockets)
        watched.push_back ({ socket.handle, POLLIN, 0 });

    int ready = 0;

    // A signal can interrupt poll without any socket being ready; the wait then starts again with
    // the full timeout.
    do
        ready = poll (watched.data(), watched.size(), timeoutMs);
    while (ready < 0 && errno == EINTR);

    if (ready < 0)
        return std::nullopt;

    std::vector<std::size_t> readable;

    // watched has the order of sockets, so i fits both. POLLERR counts as readable because a
    // receive fetches and clears the pending error; left alone, it would end every following poll
    // at once.
    for (std::size_t i = 0; i < watched.size(); ++i)
        if ((watched[i].revents & (POLLIN | POLLERR)) != 0)
            readable.push_back (i);

    return readable;
}

// errno holds the latest failure only, so this has to be called before another system call
// overwrites it.
std::string MulticastSocket::lastErrorText() { return std::error_code (errno, std::generic_category()).message(); }
} // namespace cmachine
