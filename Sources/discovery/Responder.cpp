#include "discovery/Responder.h"

#include "discovery/DiscoveryLog.h"
#include "discovery/MdnsMessages.h"
#include "discovery/MdnsQuerier.h"
#include "discovery/MulticastSocket.h"
#include "discovery/NetworkInterfaces.h"
#include "discovery/QuestionAnswerer.h"
#include "discovery/QuestionParser.h"
#include "discovery/ThreadName.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace cmachine
{
namespace
{
constexpr int waitMs = 1000;
// Leaves 63 characters of text; the longest plain IPv6 endpoint takes 47 (39 for the address, 2
// brackets, a colon, 5 port digits).
constexpr std::size_t senderTextCapacity = 64;

void emit (const std::string& line) { DiscoveryLog::emitLogLine (line); }

// Opens at most one socket per address family. A family that fails is left out, so the result is
// empty only when both fail.
std::vector<MulticastSocket> openResponderSockets()
{
    std::vector<MulticastSocket> sockets;
    const auto usable = NetworkInterfaces::usable (NetworkInterfaces::list().value_or (std::vector<InterfaceAddress> {}));

    for (const bool ipv6 : { false, true })
        if (auto socket = MulticastSocket::openResponder (ipv6, NetworkInterfaces::interfaceIndices (usable, ipv6)))
            sockets.push_back (std::move (*socket));

    return sockets;
}

/** The part of the answer fixed for one run of the responder. */
struct FixedRecord
{
    ServiceRecord record;
    bool withIPv6 = false;
};

// Read once before the loop: a service type, host name, port or IPv4 address changed later does
// not reach the answers of this run. withIPv6 is fixed as well, so an IPv6 address gained later is
// not announced.
FixedRecord fixedRecord (const AdvertisedService& service)
{
    const auto configuration = service.configuration();
    const auto addresses = service.addresses();
    FixedRecord fixed;
    fixed.record.serviceType = configuration.serviceType;
    fixed.record.hostName = configuration.hostName;
    fixed.record.port = configuration.port;
    fixed.record.ipv4Address = addresses.hasIPv4 ? addresses.ipv4Address : 0;
    fixed.withIPv6 = addresses.hasIPv6;
    return fixed;
}

/** The IPv6 address is the one known at the moment of answering, and so is
    the session that answers on the group carry. */
ServiceRecord currentRecord (const AdvertisedService& service, const FixedRecord& fixed)
{
    auto record = fixed.record;

    if (fixed.withIPv6)
        record.ipv6Address = service.addresses().ipv6Address;

    if (const auto session = service.session().first)
        record.groupTxt = session->toTxtStrings();

    return record;
}

using Clock = std::chrono::steady_clock;

/** This machine's interfaces, read again at most once a second: every answer
    needs them, and a flood of questions must not become a flood of reads. */
class RecentInterfaces
{
public:
    const std::vector<InterfaceAddress>& at (Clock::time_point now)
    {
        // With a read at 10.0 s, a call at 10.9 s gets the stored list and one at 11.0 s reads
        // again. A failed read stores an empty list and counts as a read, so it also holds for a
        // second.
        if (! readAt || now - *readAt >= maxAge)
        {
            addresses = NetworkInterfaces::list().value_or (std::vector<InterfaceAddress> {});
            readAt = now;
        }

        return addresses;
    }

private:
    static constexpr auto maxAge = std::chrono::seconds (1);
    std::vector<InterfaceAddress> addresses;
    std::optional<Clock::time_point> readAt;
};

/** When this computer's session goes out on the group unasked: once each
    change and once more a second later, never more than once a second
    (RFC 6762, sections 6.2 and 8.4). */
struct SessionAnnouncer
{
    static constexpr auto spacing = std::chrono::seconds (1);

    std::uint64_t announcedChanges = 0;
    std::optional<Clock::time_point> lastSent;
    bool repeatDue = false;
    bool announcedAny = false;

    bool isDue (std::uint64_t changes, Clock::time_point now) const
    {
        const auto spaced = ! lastSent || now - *lastSent >= spacing;
        return spaced && (changes != announcedChanges || repeatDue);
    }

    /** How long the responder may wait for questions before an announcement
        that waits for its second is due. */
    int waitBefore (std::uint64_t changes, Clock::time_point now, int longest) const
    {
        if (! lastSent || (changes == announcedChanges && ! repeatDue))
            return longest;

        const auto left = std::chrono::duration_cast<std::chrono::milliseconds> (*lastSent + spacing - now).count();
        return static_cast<int> (std::clamp<long long> (left, 0, longest));
    }

    void noteSent (std::uint64_t changes, Clock::time_point now)
    {
        repeatDue = changes != announcedChanges;
        announcedChanges = changes;
        lastSent = now;
        announcedAny = true;
    }
};

/** What the responder keeps from one message to the next. */
struct ServingState
{
    std::vector<std::uint8_t> buffer = std::vector<std::uint8_t> (maxMessageSize);
    RecentInterfaces interfaces;
    AnswerPacer pacer;
    SessionAnnouncer announcer;
};

/** Whether the address is one of this computer's own, as its announcements
    come back to it through multicast loopback. */
bool isOwnAddress (const std::vector<InterfaceAddress>& interfaces, const SocketAddress& sender)
{
    return std::any_of (interfaces.begin(), interfaces.end(), [&] (const InterfaceAddress& entry) {
        if (entry.address.isIPv4() != sender.isIPv4())
            return false;

        return sender.isIPv4() ? entry.address.ipv4Address() == sender.ipv4Address() : entry.address.ipv6Address() == sender.ipv6Address();
    });
}

/** Sends the message to the group on every usable interface of each socket's family. */
void sendToEveryLink (const std::vector<MulticastSocket>& sockets, ByteView message, const std::vector<InterfaceAddress>& interfaces)
{
    const auto usable = NetworkInterfaces::usable (interfaces);

    for (const auto& socket : sockets)
        for (const auto index : NetworkInterfaces::interfaceIndices (usable, socket.isIPv6()))
            socket.sendToMulticastGroup (message, index);
}

/** Hands the other computers' sessions in a response heard on the group to
    the service's sink: only from a host on the link it came on, never this
    computer's own, and over IPv4 only, as the renderer's link speaks it, so
    that each computer is known by one address. */
void handOverPeerSessions (const Datagram& datagram, ByteView message, ServingState& state, const AdvertisedService& service,
                           const FixedRecord& fixed, Clock::time_point arrival)
{
    const auto& sink = service.peerSessionSink();

    if (sink == nullptr || ! datagram.sender.isIPv4() || message.size < 4 || (message.u8 (2) & 0x80) == 0)
        return;

    const auto& interfaces = state.interfaces.at (arrival);

    if (! NetworkInterfaces::isOnLink (interfaces, datagram.arrivalIndex, datagram.sender) || isOwnAddress (interfaces, datagram.sender))
        return;

    for (const auto& session : readPeerSessions (message, fixed.record.serviceType))
        sink (session, datagram.sender);
}

void handleDatagram (const MulticastSocket& socket, ServingState& state, const AdvertisedService& service,
                     const FixedRecord& fixed)
{
    const auto datagram = socket.receive (state.buffer.data(), state.buffer.size());

    if (! datagram)
        return;

    const auto arrival = Clock::now();
    state.pacer.beginMessage ({ datagram->arrivalIndex, datagram->sender, arrival, datagram->size });

    const ByteView message (state.buffer.data(), datagram->size);
    std::optional<bool> onLink;
    QuestionSource source;
    source.endpoint = datagram->sender.formatEndpoint (senderTextCapacity);
    source.fromMdnsPort = datagram->sender.port() == mdnsPort;
    source.isOnLocalLink = [&] {
        if (! onLink)
            onLink = NetworkInterfaces::isOnLink (state.interfaces.at (arrival), datagram->arrivalIndex, datagram->sender);

        return *onLink;
    };

    const auto send = [&] (const OutgoingAnswer& answer) {
        if (answer.toGroup)
            socket.sendToMulticastGroup (answer.message, datagram->arrivalIndex);
        else
            socket.sendTo (answer.message, datagram->sender, datagram->arrivalIndex);
    };

    handOverPeerSessions (*datagram, message, state, service, fixed, arrival);

    const auto record = currentRecord (service, fixed);
    QuestionLines lines;

    readQuestions (message, [&] (const Question& question) {
        answerQuestion (question, message, source, record, state.pacer, lines, emit, send);
    });
}

/** Announces this computer's session when it is due, and asks the group for
    the others' when asked to. */
void announceAndAsk (const std::vector<MulticastSocket>& sockets, ServingState& state, AdvertisedService& service,
                     const FixedRecord& fixed)
{
    const auto now = Clock::now();
    const auto changes = service.session().second;

    if (changes != 0 && state.announcer.isDue (changes, now))
    {
        if (const auto answer = writeServiceAnswer (currentRecord (service, fixed), {}))
            sendToEveryLink (sockets, *answer, state.interfaces.at (now));

        state.announcer.noteSent (changes, now);
    }

    if (service.takePeerQueryRequest())
        if (const auto query = browseQuery (fixed.record.serviceType, true, 0))
            sendToEveryLink (sockets, *query, state.interfaces.at (now));
}

/** Withdraws the service from the group when its session was announced, so
    that the other computers forget it at once (RFC 6762, section 10.1). */
void sayGoodbye (const std::vector<MulticastSocket>& sockets, ServingState& state, const AdvertisedService& service,
                 const FixedRecord& fixed)
{
    if (! state.announcer.announcedAny)
        return;

    AnswerForm goodbye;
    goodbye.goodbye = true;

    if (const auto answer = writeServiceAnswer (currentRecord (service, fixed), goodbye))
        sendToEveryLink (sockets, *answer, state.interfaces.at (Clock::now()));
}

void serveQuestions (const std::vector<MulticastSocket>& sockets, AdvertisedService& service)
{
    ServingState state;
    const auto fixed = fixedRecord (service);

    // A responder that announces a session learns the other computers' at once.
    if (service.session().first)
        service.requestPeerQuery();

    while (service.isRunning())
    {
        announceAndAsk (sockets, state, service, fixed);
        const auto wait = state.announcer.waitBefore (service.session().second, Clock::now(), waitMs);
        const auto readable = MulticastSocket::waitReadable (sockets, wait);

        if (! readable)
        {
            service.markStopped();
            return;
        }

        for (const auto index : *readable)
            handleDatagram (sockets[index], state, service, fixed);
    }

    sayGoodbye (sockets, state, service, fixed);
}
} // namespace

void runResponder (AdvertisedService& service)
{
    // Exactly 15 characters, the longest name Linux accepts.
    nameCurrentThread ("cm mdns answers");
    openInterfaceSockets (service, 0);
    auto sockets = openResponderSockets();

    if (sockets.empty())
    {
        emit ("Error: Failed to open any client sockets\n");
        service.markStopped();
        return;
    }

    const auto configuration = service.configuration();
    emit ("Opened " + std::to_string (sockets.size()) + " sockets for mDNS service\n");
    emit ("Service mDNS: " + configuration.serviceType + ":" + std::to_string (configuration.port) + "\n");
    emit ("Hostname: " + configuration.hostName + "\n");

    serveQuestions (sockets, service);
    // Destroys the sockets here, before the closing line is logged, not at the end of the
    // function.
    sockets.clear();
    emit ("Closed socket s\n");
}
} // namespace cmachine
