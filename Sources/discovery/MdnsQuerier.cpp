#include "discovery/MdnsQuerier.h"

#include "discovery/DiscoveryLog.h"
#include "discovery/MdnsMessages.h"
#include "discovery/NetworkInterfaces.h"
#include "discovery/ReplyParser.h"

#include <chrono>
#include <string>

namespace cmachine
{
namespace
{
using Clock = std::chrono::steady_clock;

constexpr std::size_t maxQuerySockets = 32;
constexpr std::size_t localAddressTextCapacity = 128;
constexpr std::size_t senderTextCapacity = 64;
constexpr auto replySilence = std::chrono::milliseconds (1000);
// Replies that never pause would otherwise keep a browse open for good.
constexpr auto longestBrowse = std::chrono::seconds (5);
constexpr int waitSliceMs = 100;
// Enough rounds for every reply already queued; a flood cannot hold the caller.
constexpr int maxEnumerationRounds = 64;

void emit (const std::string& line) { DiscoveryLog::emitLogLine (line); }

void reportAddress (const InterfaceAddress& entry)
{
    emit (std::string (entry.address.isIPv6() ? "Local IPv6 address: " : "Local IPv4 address: ")
          + entry.address.formatEndpoint (localAddressTextCapacity) + "\n");
}

using ReplyReader = int (*) (ByteView, std::string_view, const LineEmitter&);

/** Reads one waiting reply; only one from a sender on the link it came in on
    is printed (RFC 6762, section 11): a reply routed from elsewhere could
    name any renderer. */
void readReplies (const MulticastSocket& socket, std::vector<std::uint8_t>& buffer, ReplyReader read,
                  const std::vector<InterfaceAddress>& interfaces)
{
    const auto datagram = socket.receive (buffer.data(), buffer.size());

    if (datagram && NetworkInterfaces::isOnLink (interfaces, datagram->arrivalIndex, datagram->sender))
        read (ByteView (buffer.data(), datagram->size), datagram->sender.formatEndpoint (senderTextCapacity), emit);
}

bool sendBrowseQuery (const MulticastSocket& socket, std::string_view typeName)
{
    const auto query = browseQuery (typeName, socket.localPort() == mdnsPort);
    return query && socket.sendToMulticastGroup (*query);
}

std::string plural (std::size_t count) { return std::to_string (count) + " socket" + "s"; }

/** Reads replies until replySilence passes without one, the browse is told to
    stop, or it has lasted longestBrowse. */
void readBrowseReplies (const std::vector<MulticastSocket>& sockets, const std::vector<InterfaceAddress>& interfaces,
                        const std::function<bool()>& shouldStop)
{
    std::vector<std::uint8_t> buffer (maxMessageSize);
    const auto start = Clock::now();
    auto lastReply = start;

    while (! shouldStop() && Clock::now() - lastReply < replySilence && Clock::now() - start < longestBrowse)
    {
        const auto readable = MulticastSocket::waitReadable (sockets, waitSliceMs);

        if (! readable)
            return;

        if (readable->empty())
            continue;

        lastReply = Clock::now();

        for (const auto index : *readable)
            readReplies (sockets[index], buffer, readQueryReplies, interfaces);
    }
}

/** Sockets opened on the interfaces, and the interface list they were opened from. */
struct InterfaceSockets
{
    std::vector<MulticastSocket> sockets;
    std::vector<InterfaceAddress> interfaces;
};

InterfaceSockets openSockets (AdvertisedService& service, std::size_t maxSockets)
{
    InterfaceSockets opened;
    auto& sockets = opened.sockets;
    const auto all = NetworkInterfaces::list();

    if (! all)
    {
        emit ("Failed to get network adapter addresses\n");
        return opened;
    }

    opened.interfaces = *all;

    std::optional<std::uint32_t> firstIPv4;
    std::optional<std::array<std::uint8_t, 16>> firstIPv6;

    for (const auto& entry : NetworkInterfaces::usable (*all))
    {
        const bool first = entry.address.isIPv6() ? ! firstIPv6 : ! firstIPv4;

        if (entry.address.isIPv6() && first)
            firstIPv6 = entry.address.ipv6Address();
        else if (first)
            firstIPv4 = entry.address.ipv4Address();

        if (sockets.size() < maxSockets)
        {
            if (auto socket = MulticastSocket::openOnInterface (entry))
            {
                sockets.push_back (std::move (*socket));
                reportAddress (entry);
            }
        }
        else if (first)
        {
            reportAddress (entry);
        }
    }

    service.recordAddresses (firstIPv4, firstIPv6);
    return opened;
}
} // namespace

std::vector<MulticastSocket> openInterfaceSockets (AdvertisedService& service, std::size_t maxSockets)
{
    return openSockets (service, maxSockets).sockets;
}

void queryServiceType (AdvertisedService& service, std::string_view typeName, const std::function<bool()>& shouldStop)
{
    auto opened = openSockets (service, maxQuerySockets);
    auto& sockets = opened.sockets;

    if (sockets.empty())
    {
        emit ("Failed to open any client sockets\n");
        auto loopback = MulticastSocket::openLoopback();

        if (! loopback)
        {
            emit ("Failed to bind to port 5353\n");
            return;
        }

        sockets.push_back (std::move (*loopback));
    }

    emit ("Opened " + plural (sockets.size()) + " for mDNS query\n");
    emit ("Sending mDNS query: " + std::string (typeName) + "\n");

    for (const auto& socket : sockets)
        if (! sendBrowseQuery (socket, typeName))
            emit ("Failed to send mDNS query: " + MulticastSocket::lastErrorText() + "\n");

    emit ("Reading mDNS query replies\n");
    readBrowseReplies (sockets, opened.interfaces, shouldStop);
    sockets.clear();
    emit ("Closed sockets\n");
}

void enumerateServiceTypes (AdvertisedService& service)
{
    auto opened = openSockets (service, maxQuerySockets);
    auto& sockets = opened.sockets;

    if (sockets.empty())
    {
        emit ("Failed to open any client sockets\n");
        return;
    }

    emit ("Opened " + plural (sockets.size()) + " for DNS-SD\n");
    emit ("Sending DNS-SD discovery\n");
    const auto query = enumerationQuery();

    for (const auto& socket : sockets)
        if (! socket.sendToMulticastGroup (query))
            emit ("Failed to send DNS-DS discovery: " + MulticastSocket::lastErrorText() + " \n");

    std::vector<std::uint8_t> buffer (maxMessageSize);
    emit ("Reading DNS-SD replies\n");

    for (int round = 0; round < maxEnumerationRounds; ++round)
    {
        const auto readable = MulticastSocket::waitReadable (sockets, 0);

        if (! readable || readable->empty())
            break;

        for (const auto index : *readable)
            readReplies (sockets[index], buffer, readEnumerationReplies, opened.interfaces);
    }

    sockets.clear();
    emit ("Closed sockets\n");
}
} // namespace cmachine
