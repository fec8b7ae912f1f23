/*
 * Answers mDNS questions for one advertised service, on a thread that stays in runResponder until
 * the service stops or waiting on the sockets fails. Control runs from the opened sockets through
 * a wait loop to handleDatagram, which takes one datagram, parses its questions and answers each
 * through a callback that picks group or sender. Facts read once at the start are combined for
 * each datagram with the current IPv6 address. The buffer, interface list and pacer live in one
 * ServingState that outlasts the single messages.
 */
#include "discovery/Responder.h"

#include "discovery/DiscoveryLog.h"
#include "discovery/MdnsMessages.h"
#include "discovery/MdnsQuerier.h"
#include "discovery/MulticastSocket.h"
#include "discovery/NetworkInterfaces.h"
#include "discovery/QuestionAnswerer.h"
#include "discovery/QuestionParser.h"
#include "discovery/ThreadName.h"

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

/** The IPv6 address is the one known at the moment of answering. */
ServiceRecord currentRecord (const AdvertisedService& service, const FixedRecord& fixed)
{
    auto record = fixed.record;

    if (fixed.withIPv6)
        record.ipv6Address = service.addresses().ipv6Address;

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

/** What the responder keeps from one message to the next. */
struct ServingState
{
    // Parentheses give maxMessageSize bytes; braces would ask for a list holding one element. Each
    // receive overwrites the buffer, so a view of a message holds only until the next one.
    std::vector<std::uint8_t> buffer = std::vector<std::uint8_t> (maxMessageSize);
    RecentInterfaces interfaces;
    AnswerPacer pacer;
};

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
    // Worked out at the first request and kept in onLink, so several questions in one datagram
    // cost one check. The lambda refers to locals of this call and must not be kept beyond it.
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

    // Built once per datagram, so all questions of a message are answered with the same addresses.
    const auto record = currentRecord (service, fixed);
    QuestionLines lines;

    readQuestions (message, [&] (const Question& question) {
        answerQuestion (question, message, source, record, state.pacer, lines, emit, send);
    });
}

void serveQuestions (const std::vector<MulticastSocket>& sockets, AdvertisedService& service)
{
    ServingState state;
    const auto fixed = fixedRecord (service);

    while (service.isRunning())
    {
        const auto readable = MulticastSocket::waitReadable (sockets, waitMs);

        // No value means the wait itself failed, and the service is told that nobody answers any
        // more. An empty list merely leads back to isRunning().
        if (! readable)
        {
            service.markStopped();
            return;
        }

        for (const auto index : *readable)
            handleDatagram (sockets[index], state, service, fixed);
    }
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
