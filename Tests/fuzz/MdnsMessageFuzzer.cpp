// Feeds arbitrary datagrams to everything the discovery engine does with a
// received message: reply and enumeration-reply parsing with their record
// lines, question parsing with the responder's answers, and the handler's
// line matching. The sanitizers catch any read outside the datagram; the
// checks below catch output that breaks the engine's own limits.

#include "discovery/DiscoveryLineMatcher.h"
#include "discovery/DnsName.h"
#include "discovery/MdnsMessages.h"
#include "discovery/QuestionAnswerer.h"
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
constexpr std::size_t maxAnswerSize = 256;

void expect (bool condition)
{
    if (! condition)
        std::abort();
}

void matchLine (const std::string& line)
{
    expect (line.size() <= maxLineLength);
    DiscoveryLineMatcher::matchQuestion (line);
    DiscoveryLineMatcher::matchAnswer (line);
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
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    // The engine never receives more than its buffer holds.
    if (size > maxMessageSize)
        return 0;

    // A copy of exactly the received size, so that any read past it is caught.
    const std::vector<std::uint8_t> received (data, data + size);
    const ByteView message (received);
    const LineEmitter emit = matchLine;

    readQueryReplies (message, "192.168.1.20:5353", emit);
    readEnumerationReplies (message, "192.168.1.20:5353", emit);

    static const auto record = fuzzHost();
    QuestionSource source;
    source.endpoint = "192.168.1.20:5353";
    source.fromMdnsPort = size % 2 == 0;
    source.isOnLocalLink = [] { return true; };

    readQuestions (message, [&] (const Question& question) {
        expect (question.nameOffset + question.nameLength + 4 <= size);
        answerQuestion (question, message, source, record, emit,
                        [] (const OutgoingAnswer& answer) { expect (answer.message.size() <= maxAnswerSize); });
    });

    expect (decodeName (message, 12).size() <= maxDecodedNameLength);
    isEnumerationName (message, 12);
    return 0;
}
