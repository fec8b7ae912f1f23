// Feeds arbitrary datagrams to everything the discovery engine does with a
// received message: reply and enumeration-reply parsing with their record
// lines, question parsing with the responder's answers, and the handler's
// line matching. The sanitizers catch any read outside the datagram; the
// checks below catch output that breaks the engine's own limits:
//   - every line is at most one line, and what the handler reads from it
//     names the datagram's real sender, whatever the datagram holds;
//   - only a standard query is answered, only a standard response printed by
//     the browse;
//   - one message draws at most one answer of each kind and destination,
//     every answer fits in 256 bytes, the answers that go straight back to an
//     mDNS querier's address (which the sender chose) are together no larger
//     than the message, and a legacy querier draws at most one of each kind;
//   - a message writes at most one line per distinct question, and only a
//     few for names the responder does not answer;
//   - a response yields at most a few other computers' sessions, each of a
//     few attributes within the message, and nothing else does.

#include "discovery/AnswerPacer.h"
#include "discovery/DiscoveryLineMatcher.h"
#include "discovery/DnsName.h"
#include "discovery/MdnsMessages.h"
#include "discovery/PeerSessionReader.h"
#include "discovery/QuestionAnswerer.h"
#include "discovery/QuestionLines.h"
#include "discovery/QuestionParser.h"
#include "discovery/ReplyParser.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

using namespace cmachine;

namespace
{
constexpr std::size_t maxLineLength = 999;
constexpr std::size_t largestAnswer = 256;
constexpr const char* senderAddress = "192.168.1.20";
constexpr const char* senderEndpoint = "192.168.1.20:5353";

void expect (bool condition)
{
    if (! condition)
        std::abort();
}

std::size_t questionLines = 0;

void matchLine (const std::string& line)
{
    if (line.find (" question ") != std::string::npos)
        ++questionLines;

    expect (line.size() <= maxLineLength);
    // A line cut to its buffer loses its line end, but never holds another one.
    const auto end = line.find ('\n');
    expect ((end == std::string::npos || end == line.size() - 1) && line.find ('\r') == std::string::npos);

    if (const auto question = DiscoveryLineMatcher::matchQuestion (line))
        expect (question->address == senderAddress);

    if (const auto answer = DiscoveryLineMatcher::matchAnswer (line))
        expect (answer->address == senderAddress);

    if (const auto address = DiscoveryLineMatcher::matchHostAddress (line))
        expect (address->sender == senderAddress);
}

ServiceRecord fuzzHost()
{
    ServiceRecord record;
    record.serviceType = "_cmplugin._udp.local.";
    record.hostName = "fuzzhost";
    record.port = 5342;
    record.ipv4Address = 0x0100000A;
    record.ipv6Address = std::array<std::uint8_t, 16> { 0xFE, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1 };
    return record;
}

std::uint16_t flagsOf (const std::vector<std::uint8_t>& message)
{
    return message.size() >= 4 ? static_cast<std::uint16_t> (message[2] << 8 | message[3]) : 0;
}

/** The message's own ID, so that every reply is read as the browse's. */
std::uint16_t idOf (const std::vector<std::uint8_t>& message)
{
    return message.size() >= 2 ? static_cast<std::uint16_t> (message[0] << 8 | message[1]) : 0;
}

bool isStandard (std::uint16_t flags, bool response) { return (flags & 0xF800) == (response ? 0x8000 : 0); }
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    // The engine never receives more than its buffer holds.
    if (size > maxMessageSize)
        return 0;

    // A copy of exactly the received size, so that any read past it is caught.
    const std::vector<std::uint8_t> received (data, data + size);
    const ByteView message (received);
    const auto flags = flagsOf (received);
    const LineEmitter emit = matchLine;

    const auto printed = readQueryReplies (message, senderEndpoint, emit, idOf (received));
    expect (printed == 0 || isStandard (flags, true));
    readEnumerationReplies (message, senderEndpoint, emit);

    // The other computers' sessions a response carries: a few, each bounded, only from a response.
    const auto sessions = readPeerSessions (message, "_cmplugin._udp.local.");
    expect (sessions.size() <= maxPeerSessions && (sessions.empty() || isStandard (flags, true)));

    for (const auto& session : sessions)
        expect (session.attributes.size() <= maxPeerAttributes && session.bytes <= size);

    static const auto record = fuzzHost();
    QuestionSource source;
    source.endpoint = senderEndpoint;
    source.fromMdnsPort = size % 2 == 0;
    source.isOnLocalLink = [] { return true; };

    // A pacer of its own, so that every input may draw every answer once.
    AnswerPacer pacer;
    pacer.beginMessage ({ 1, SocketAddress::ipv4 (0x1401A8C0, source.fromMdnsPort ? 5353 : 40000), AnswerPacer::Clock::now(), size });
    QuestionLines lines;
    std::size_t answers = 0;
    std::size_t straightAnswers = 0;
    std::size_t bytesToSender = 0;
    questionLines = 0;

    const auto questions = readQuestions (message, [&] (const Question& question) {
        expect (question.nameOffset + question.nameLength + 4 <= size);
        answerQuestion (question, message, source, record, pacer, lines, emit, [&] (const OutgoingAnswer& answer) {
            expect (answer.message.size() <= largestAnswer);
            ++answers;

            if (! answer.toGroup)
            {
                ++straightAnswers;
                bytesToSender += answer.message.size();
            }
        });
    });

    expect (questions == 0 || isStandard (flags, false));
    // An enumeration and a service answer, each to at most two destinations.
    expect (answers <= 4);
    // No more goes back to an mDNS querier's address than the message; a
    // legacy querier hears nothing else, and each kind once.
    expect (source.fromMdnsPort ? bytesToSender <= size : straightAnswers <= 2);
    // Two names the responder answers, a few others, each once.
    expect (questionLines <= 2 + QuestionLines::maxOtherLines);

    expect (decodeName (message, 12).size() <= maxDecodedNameLength);
    isEnumerationName (message, 12);
    return 0;
}
