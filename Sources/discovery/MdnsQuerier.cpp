#include "discovery/MdnsQuerier.h"

#include "discovery/DiscoveryLog.h"
#include "discovery/MdnsMessages.h"
#include "discovery/NetworkInterfaces.h"
#include "discovery/ReplyParser.h"

#include <chrono>
#include <random>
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

/** The interface a socket asks on; none for the loopback socket of a browse
    without any usable interface. */
using AskedOn = std::optional<InterfaceAddress>;

/** A reply is taken only from a host on the link of the interface it was
    asked on, and only as it arrives on that interface (RFC 6762, section
    11): a reply routed from elsewhere, or heard on another link, could name
    any renderer. The loopback socket hears only this computer. */
bool isFromLinkAskedOn (const Datagram& datagram, const AskedOn& askedOn, const std::vector<InterfaceAddress>& interfaces)
{
    if (! askedOn)
        return datagram.sender.isIPv4() && (ntohl (datagram.sender.ipv4Address()) >> 24) == 127;

    const auto index = askedOn->interfaceIndex;
    return (datagram.arrivalIndex == 0 || datagram.arrivalIndex == index) && NetworkInterfaces::isOnLink (interfaces, index, datagram.sender);
}

using ReplyPrinter = std::function<void (ByteView message, std::string_view sender)>;

/** Reads one waiting reply and prints it when it comes from the link asked on. */
void readReplies (const MulticastSocket& socket, const AskedOn& askedOn, std::vector<std::uint8_t>& buffer,
                  const ReplyPrinter& print, const std::vector<InterfaceAddress>& interfaces)
{
    const auto datagram = socket.receive (buffer.data(), buffer.size());

    if (datagram && isFromLinkAskedOn (*datagram, askedOn, interfaces))
        print (ByteView (buffer.data(), datagram->size), datagram->sender.formatEndpoint (senderTextCapacity));
}

/** A fresh ID for each browse: only replies that echo it are taken, so a
    neighbour that did not hear the query cannot slip in a reply of its own. */
std::uint16_t newQueryId()
{
    static thread_local std::mt19937 generator = [] {
        std::random_device device;
        const auto now = static_cast<std::uint32_t> (Clock::now().time_since_epoch().count());
        std::seed_seq seeds { device(), device(), now };
        return std::mt19937 (seeds);
    }();

    // ID 0 is what every answer to the group carries.
    return static_cast<std::uint16_t> (std::uniform_int_distribution<int> (1, 0xFFFF) (generator));
}

bool sendBrowseQuery (const MulticastSocket& socket, std::string_view typeName, std::uint16_t queryId)
{
    const auto query = browseQuery (typeName, socket.localPort() == mdnsPort, queryId);
    return query && socket.sendToMulticastGroup (*query);
}

std::string plural (std::size_t count) { return std::to_string (count) + " socket" + "s"; }

/** Sockets opened on the usable interfaces, the interface each asks on, and
    the interface list they were opened from. */
struct InterfaceSockets
{
    std::vector<MulticastSocket> sockets;
    std::vector<AskedOn> askedOn;
    std::vector<InterfaceAddress> interfaces;

    void add (MulticastSocket socket, AskedOn interface)
    {
        sockets.push_back (std::move (socket));
        askedOn.push_back (std::move (interface));
    }
};

/** Reads the replies waiting on every readable socket. */
void readReadable (const InterfaceSockets& opened, const std::vector<std::size_t>& readable, std::vector<std::uint8_t>& buffer,
                   const ReplyPrinter& print)
{
    for (const auto index : readable)
        readReplies (opened.sockets[index], opened.askedOn[index], buffer, print, opened.interfaces);
}

/** Reads replies until replySilence passes without one, the browse is told to
    stop, or it has lasted longestBrowse. */
void readBrowseReplies (const InterfaceSockets& opened, std::uint16_t queryId, const std::function<bool()>& shouldStop)
{
    std::vector<std::uint8_t> buffer (maxMessageSize);
    const auto print = [queryId] (ByteView message, std::string_view sender) { readQueryReplies (message, sender, emit, queryId); };
    const auto start = Clock::now();
    auto lastReply = start;

    while (! shouldStop() && Clock::now() - lastReply < replySilence && Clock::now() - start < longestBrowse)
    {
        const auto readable = MulticastSocket::waitReadable (opened.sockets, waitSliceMs);

        if (! readable)
            return;

        if (readable->empty())
            continue;

        lastReply = Clock::now();
        readReadable (opened, *readable, buffer, print);
    }
}

InterfaceSockets openSockets (AdvertisedService& service, std::size_t maxSockets)
{
    InterfaceSockets opened;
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

        if (opened.sockets.size() < maxSockets)
        {
            if (auto socket = MulticastSocket::openOnInterface (entry))
            {
                opened.add (std::move (*socket), entry);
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

    if (opened.sockets.empty())
    {
        emit ("Failed to open any client sockets\n");
        auto loopback = MulticastSocket::openLoopback();

        if (! loopback)
        {
            emit ("Failed to bind to port 5353\n");
            return;
        }

        opened.add (std::move (*loopback), std::nullopt);
    }

    emit ("Opened " + plural (opened.sockets.size()) + " for mDNS query\n");
    emit ("Sending mDNS query: " + std::string (typeName) + "\n");
    const auto queryId = newQueryId();

    for (const auto& socket : opened.sockets)
        if (! sendBrowseQuery (socket, typeName, queryId))
            emit ("Failed to send mDNS query: " + MulticastSocket::lastErrorText() + "\n");

    emit ("Reading mDNS query replies\n");
    readBrowseReplies (opened, queryId, shouldStop);
    opened.sockets.clear();
    emit ("Closed sockets\n");
}

void enumerateServiceTypes (AdvertisedService& service)
{
    auto opened = openSockets (service, maxQuerySockets);

    if (opened.sockets.empty())
    {
        emit ("Failed to open any client sockets\n");
        return;
    }

    emit ("Opened " + plural (opened.sockets.size()) + " for DNS-SD\n");
    emit ("Sending DNS-SD discovery\n");
    const auto query = enumerationQuery();

    for (const auto& socket : opened.sockets)
        if (! socket.sendToMulticastGroup (query))
            emit ("Failed to send DNS-DS discovery: " + MulticastSocket::lastErrorText() + " \n");

    std::vector<std::uint8_t> buffer (maxMessageSize);
    const auto print = [] (ByteView message, std::string_view sender) { readEnumerationReplies (message, sender, emit); };
    emit ("Reading DNS-SD replies\n");

    for (int round = 0; round < maxEnumerationRounds; ++round)
    {
        const auto readable = MulticastSocket::waitReadable (opened.sockets, 0);

        if (! readable || readable->empty())
            break;

        readReadable (opened, *readable, buffer, print);
    }

    opened.sockets.clear();
    emit ("Closed sockets\n");
}
} // namespace cmachine
