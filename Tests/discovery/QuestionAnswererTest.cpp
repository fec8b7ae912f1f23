/*
 * Tests what the responder does with a received message, from its raw bytes to the lines logged
 * and the answers sent. Responding passes the bytes to readQuestions, which calls answerQuestion
 * for each question it accepts; two callbacks record log lines and outgoing answers in one list,
 * so their order can be checked too. The AnswerPacer lives as long as the test and carries its
 * limits from one message to the next, whereas QuestionLines starts afresh with each message. The
 * tests cover the choice between group and querier, limits on size and rate, repeated questions,
 * and malformed or foreign messages.
 */
#include "MessageBytes.h"

#include "discovery/DiscoveryLineMatcher.h"
#include "discovery/QuestionAnswerer.h"
#include "discovery/QuestionParser.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#endif

#include <algorithm>
#include <optional>
#include <set>

using namespace cmachine;

namespace
{
// The tests call this again to compute the expected answers, so it must return the same record
// each time.
ServiceRecord studio()
{
    ServiceRecord record;
    record.serviceType = "_cmplugin._udp.local.";
    record.hostName = "studio";
    record.port = 5342;
    record.ipv4Address = htonl (0xC0A8010A);
    record.ipv6Address = std::array<std::uint8_t, 16> { 0xFE, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1 };
    return record;
}

// The three zero counts are for answer, authority and additional records. The questions argument
// is only written into the header; the caller has to append that many questions, or fewer when a
// test wants a message cut short.
MessageBytes query (unsigned id, unsigned flags, unsigned questions)
{
    return MessageBytes().u16 (id).u16 (flags).u16 (questions).hex ("0000 0000 0000");
}

/** Runs a received message through the responder's question handling and
    records, in order, the lines it logs and the answers it sends. */
class Responding : public ::testing::Test
{
protected:
    struct Sent
    {
        std::vector<std::uint8_t> message;
        bool toGroup;
    };

    int receive (const std::vector<std::uint8_t>& message, std::uint16_t sourcePort = 5353, std::uint32_t senderAddress = 0xC0A80114)
    {
        const auto sender = SocketAddress::ipv4 (htonl (senderAddress), sourcePort);
        QuestionSource source;
        source.endpoint = sender.formatEndpoint (64);
        source.fromMdnsPort = sourcePort == 5353;
        // Reads onLink when it is called, so a test can change the member at any time before
        // receive.
        source.isOnLocalLink = [this] { return onLink; };
        // This has to come before the questions are read: the pacer takes the message's size as
        // the limit for the answers sent straight back, and the sender for its rate limit.
        pacer.beginMessage ({ 1, sender, AnswerPacer::Clock::now(), message.size() });
        QuestionLines lines;

        return readQuestions (message, [&] (const Question& question) {
            answerQuestion (
                question, message, source, studio(), pacer, lines, [this] (const std::string& line) { events.push_back (line); },
                [this] (const OutgoingAnswer& answer) {
                    // The marker goes into the same list as the log lines, which lets a test see
                    // that the answer line comes before the sending.
                    events.push_back ("<sent>");
                    sent.push_back ({ answer.message, answer.toGroup });
                });
        });
    }

    bool onLink = true;
    // Shared by all calls of receive in a test. A test that sends several messages therefore also
    // meets the limits left behind by the earlier ones.
    AnswerPacer pacer;
    std::vector<std::string> events;
    std::vector<Sent> sent;
};

/** The message with an EDNS(0) OPT record whose padding option makes it size bytes long. */
std::vector<std::uint8_t> paddedTo (std::vector<std::uint8_t> message, std::size_t size)
{
    // The 15 bytes are the OPT record's 11 and the option header's 4. The size must be at least
    // the message's plus 15, or the unsigned result wraps around. For a 38-byte question padded to
    // 144 bytes the padding is 91 and the record's length 95.
    const auto padding = static_cast<unsigned> (size - message.size() - 15);
    // Raises the low byte of the additional count; without it the OPT record would be trailing
    // bytes that the header does not announce.
    ++message[11];
    const auto option = MessageBytes().hex ("00 0029 0200 00000000").u16 (padding + 4).hex ("000c").u16 (padding).get();
    message.insert (message.end(), option.begin(), option.end());
    // The option so far consists of headers only. Growing the message to its final size supplies
    // the padding bytes as zeros.
    message.resize (size, 0);
    return message;
}

const std::string questionLine = "192.168.1.20:5353 : question PTR _cmplugin._udp.local.\n";
const std::string unicastAnswerLine = "  --> answer studio._cmplugin._udp.local. port 5342 (unicast)\n";
const std::string multicastAnswerLine = "  --> answer studio._cmplugin._udp.local. port 5342 (multicast)\n";
// This line names no port and no destination, so it is the same for the group and for a single
// querier.
const std::string enumerationAnswerLine = "  --> answer _cmplugin._udp.local. \n";

enum class Padding
{
    none,
    toTheStraightAnswer, ///< as large as the answer straight to the querier would be
    oneByteShort
};

struct FormCase
{
    const char* description;
    AnswerKind asked;
    std::uint16_t sourcePort;
    unsigned questionClass;
    Padding padding;
    std::optional<AnswerDestination> answeredTo; ///< none: no answer at all
};

/** Names the case in test names and failure messages. */
void PrintTo (const FormCase& testCase, std::ostream* stream) { *stream << testCase.description; }

class AnswerForms : public Responding,
                    public ::testing::WithParamInterface<FormCase>
{
protected:
    static constexpr std::uint16_t queryId = 0x7777;

    // Produces the expected answer with the same writers the responder uses. These tests are
    // therefore about the chosen form; the bytes themselves are not checked here.
    static std::optional<Message> write (AnswerKind kind, const AnswerForm& form)
    {
        return kind == AnswerKind::service ? writeServiceAnswer (studio(), form)
                                           : writeEnumerationAnswer ("_cmplugin._udp.local.", form);
    }

    static AnswerForm formFor (AnswerDestination destination, unsigned questionClass)
    {
        // A group answer depends on neither id nor class, so zeros are passed, which is also what
        // the comparison with the sent message relies on.
        if (destination == AnswerDestination::group)
            return { destination, 0, 0 };

        return { destination, queryId, static_cast<std::uint16_t> (questionClass) };
    }
};

TEST_P (AnswerForms, EachQuerierIsAnsweredInItsFormAndAnMdnsQuerierNoLargerStraightBackThanItAsked)
{
    const auto& testCase = GetParam();
    const bool forService = testCase.asked == AnswerKind::service;
    const auto name = forService ? "_cmplugin._udp.local" : "_services._dns-sd._udp.local";
    std::vector<std::uint8_t> message = query (queryId, 0, 1).name (name).u16 (12).u16 (testCase.questionClass);

    // The source port alone separates the two kinds of querier: 5353 is an mDNS querier, and any
    // other port a legacy one.
    const auto straightTo = testCase.sourcePort == 5353 ? AnswerDestination::querier : AnswerDestination::legacyQuerier;
    // For an mDNS querier this is 144 bytes for the service and 75 for the enumeration. For a
    // legacy querier it is 150 and 81, since the question is repeated. The questions themselves
    // have only 38 and 46 bytes, so an unpadded one is smaller than its answer in all four cases.
    const auto straightSize = write (testCase.asked, formFor (straightTo, testCase.questionClass))->size();

    if (testCase.padding != Padding::none)
        message = paddedTo (message, testCase.padding == Padding::oneByteShort ? straightSize - 1 : straightSize);

    receive (message, testCase.sourcePort);

    std::vector<std::string> expectedEvents { "192.168.1.20:" + std::to_string (testCase.sourcePort) + " : question PTR "
                                              + name + ".\n" };

    if (testCase.answeredTo)
    {
        const bool toGroup = *testCase.answeredTo == AnswerDestination::group;
        // The service lines differ by destination, and a legacy querier gets the unicast one. The
        // enumeration has one line for all destinations.
        expectedEvents.push_back (! forService ? enumerationAnswerLine : toGroup ? multicastAnswerLine
                                                                                 : unicastAnswerLine);
        expectedEvents.push_back ("<sent>");
    }

    EXPECT_EQ (events, expectedEvents);
    ASSERT_EQ (sent.size(), testCase.answeredTo ? 1u : 0u);

    if (testCase.answeredTo)
    {
        EXPECT_EQ (sent[0].toGroup, *testCase.answeredTo == AnswerDestination::group);
        EXPECT_EQ (sent[0].message, write (testCase.asked, formFor (*testCase.answeredTo, testCase.questionClass)));

        if (*testCase.answeredTo == AnswerDestination::querier)
        {
            // The limit applies to mDNS queriers alone. A legacy querier cannot hear the group, so
            // it is answered directly even when its question was smaller.
            EXPECT_LE (sent[0].message.size(), message.size());
        }
    }
}

constexpr auto service = AnswerKind::service;
constexpr auto enumeration = AnswerKind::enumeration;
constexpr auto toGroup = AnswerDestination::group;
constexpr auto toQuerier = AnswerDestination::querier;
constexpr auto toLegacyQuerier = AnswerDestination::legacyQuerier;
constexpr std::optional<AnswerDestination> unanswered;

// For a service question from port 5353 with class 8001, the size decides: 144 bytes get the
// answer sent straight back, 143 bytes send it to the group. With class 0001 the group is used
// whatever the size. From port 40000 neither class nor size changes the destination.
INSTANTIATE_TEST_SUITE_P (
    Cases,
    AnswerForms,
    ::testing::Values (
        // clang-format off
        FormCase { "mDNS querier asking for multicast", service, 5353, 0x0001, Padding::none, toGroup },
        FormCase { "mDNS querier asking for multicast, padded", service, 5353, 0x0001, Padding::toTheStraightAnswer, toGroup },
        FormCase { "mDNS querier asking for unicast with a question smaller than the answer", service, 5353, 0x8001,
                   Padding::none, toGroup },
        FormCase { "mDNS querier asking for unicast, padded to the answer's size", service, 5353, 0x8001,
                   Padding::toTheStraightAnswer, toQuerier },
        FormCase { "mDNS querier asking for unicast, padded one byte short", service, 5353, 0x8001, Padding::oneByteShort,
                   toGroup },
        FormCase { "legacy querier asking for unicast", service, 40000, 0x8001, Padding::none, toLegacyQuerier },
        FormCase { "legacy querier asking for multicast", service, 40000, 0x0001, Padding::none, toLegacyQuerier },
        FormCase { "legacy querier padded one byte short", service, 40000, 0x8001, Padding::oneByteShort, toLegacyQuerier },
        FormCase { "legacy querier padded to the answer's size", service, 40000, 0x8001, Padding::toTheStraightAnswer,
                   toLegacyQuerier },
        FormCase { "legacy querier asking for multicast, padded", service, 40000, 0x0001, Padding::toTheStraightAnswer,
                   toLegacyQuerier },
        FormCase { "enumeration, mDNS querier", enumeration, 5353, 0x0001, Padding::none, toGroup },
        FormCase { "enumeration, mDNS querier asking for unicast", enumeration, 5353, 0x8001, Padding::none, toGroup },
        FormCase { "enumeration, mDNS querier asking for unicast, padded", enumeration, 5353, 0x8001,
                   Padding::toTheStraightAnswer, toQuerier },
        FormCase { "enumeration, legacy querier", enumeration, 40000, 0x8001, Padding::none, toLegacyQuerier },
        FormCase { "enumeration, legacy querier, padded", enumeration, 40000, 0x8001, Padding::toTheStraightAnswer,
                   toLegacyQuerier }));
// clang-format on

TEST_F (Responding, AnswersStraightToTheSenderTogetherFitInItsMessage)
{
    // Both questions ask for a unicast answer, so each would go straight back if it were alone in
    // a message of this size. They take 72 bytes, which leaves room for the padding added below.
    const std::vector<std::uint8_t> bothQuestions = query (1, 0, 2)
                                                        .name ("_services._dns-sd._udp.local")
                                                        .hex ("000c 8001")
                                                        .name ("_cmplugin._udp.local")
                                                        .hex ("000c 8001");
    const auto enumerationSize = writeEnumerationAnswer ("_cmplugin._udp.local.", { AnswerDestination::querier, 1, 0x8001 })->size();
    const auto serviceSize = writeServiceAnswer (studio(), { AnswerDestination::querier, 1, 0x8001 })->size();

    // The message has 75 + 144 - 1 = 218 bytes. After the enumeration answer 143 are left, one too
    // few for the service answer. The limit thus applies to the sum of the answers, and what no
    // longer fits goes to the group instead of being dropped.
    receive (paddedTo (bothQuestions, enumerationSize + serviceSize - 1));

    ASSERT_EQ (sent.size(), 2u);
    EXPECT_FALSE (sent[0].toGroup) << "the enumeration answer fits";
    EXPECT_TRUE (sent[1].toGroup) << "the service answer would pass the message's size";
    // Each question adds three events: its line, the answer line and the sending. Index 4 is
    // therefore the second question's answer line.
    EXPECT_EQ (events[4], multicastAnswerLine);
}

TEST_F (Responding, AOneShotQuerierAskingForRecursionIsAnsweredAsAnyOther)
{
    // dig sets "recursion desired", which multicast DNS ignores on reception.
    for (const auto* name : { "_services._dns-sd._udp.local", "_cmplugin._udp.local" })
        receive (query (0x2a2a, 0x0100, 1).name (name).hex ("000c 0001"), 40000);

    // The flags 0100 must not count as a reason to refuse the message, unlike a response code or
    // another opcode. Both answers repeat the id 2a2a and the question.
    ASSERT_EQ (sent.size(), 2u);
    EXPECT_EQ (sent[0].message, writeEnumerationAnswer ("_cmplugin._udp.local.", { AnswerDestination::legacyQuerier, 0x2a2a, 0x0001 }));
    EXPECT_EQ (sent[1].message, writeServiceAnswer (studio(), { AnswerDestination::legacyQuerier, 0x2a2a, 0x0001 }));
}

TEST_F (Responding, EnumerationAmongOtherQuestionsIsAnsweredLikeTheOthers)
{
    // The system's mDNS service asks for the enumeration together with the types it browses.
    const auto passed = receive (query (0, 0, 2)
                                     .name ("_services._dns-sd._udp.local")
                                     .hex ("000c 0001")
                                     .name ("_cmplugin._udp.local")
                                     .hex ("000c 0001"));

    // Both questions reach the handler. The two answers go to the group within one message, so
    // sending one must not use up the turn of the other.
    EXPECT_EQ (passed, 2);
    ASSERT_EQ (sent.size(), 2u);
    EXPECT_EQ (sent[0].message, writeEnumerationAnswer ("_cmplugin._udp.local.", { AnswerDestination::group, 0, 0 }));
    EXPECT_EQ (sent[1].message, writeServiceAnswer (studio(), { AnswerDestination::group, 0, 0 }));
}

TEST_F (Responding, OffLinkSenderGetsNothingAndItsQuestionsSayWhereTheyCameFrom)
{
    // The four messages cover the kinds of question that are logged, from both kinds of querier.
    // The class 8001 of the first makes no difference: neither the querier nor the group gets an
    // answer, and no answer line is logged.
    onLink = false;
    receive (query (1, 0, 1).name ("_cmplugin._udp.local").hex ("000c 8001"));
    receive (query (1, 0, 1).name ("_cmplugin._udp.local").hex ("000c 0001"), 40000);
    receive (query (1, 0, 1).name ("_services._dns-sd._udp.local").hex ("000c 0001"));
    receive (query (1, 0, 1).name ("studio._cmplugin._udp.local").hex ("0021 0001"));

    EXPECT_TRUE (sent.empty());
    // clang-format off
    EXPECT_EQ (events, (std::vector<std::string> { "192.168.1.20:5353 : off-link question PTR _cmplugin._udp.local.\n",
                                                   "192.168.1.20:40000 : off-link question PTR _cmplugin._udp.local.\n",
                                                   "192.168.1.20:5353 : off-link question PTR _services._dns-sd._udp.local.\n",
                                                   "192.168.1.20:5353 : off-link question SRV  studio._cmplugin._udp.local.\n" }));
    // clang-format on

    // The handler browses again when a host asks for the plug-in: not for these.
    for (const auto& line : events)
        EXPECT_FALSE (DiscoveryLineMatcher::matchQuestion (line).has_value()) << line;
}

TEST_F (Responding, StraightAnswersToOneAddressAreRateLimitedAcrossMessages)
{
    // From a port other than 5353 the answer is always sent straight back, so every message here
    // draws on the sender's rate limit.
    const std::vector<std::uint8_t> asked = query (9, 0, 1).name ("_cmplugin._udp.local").hex ("000c 0001");

    // The port changes with each message while the address stays the same, which shows that the
    // limit is kept per address. The six messages follow each other at once; answersPerSecond must
    // not exceed 6, or the loop would never reach the limit.
    for (int i = 0; i < 6; ++i)
        receive (asked, static_cast<std::uint16_t> (40000 + i));

    EXPECT_EQ (sent.size(), static_cast<std::size_t> (DestinationRateLimit::answersPerSecond)) << "a few at once, then none";
    EXPECT_EQ (std::count (events.begin(), events.end(), unicastAnswerLine), DestinationRateLimit::answersPerSecond)
        << "an answer line only for what is sent";

    receive (asked, 40000, 0xC0A80115);
    EXPECT_EQ (sent.size(), static_cast<std::size_t> (DestinationRateLimit::answersPerSecond + 1)) << "another address is answered";
}

/** A 2048-byte query holding one question, then count - 1 copies of it by name pointer. */
MessageBytes repeatedQuestion (unsigned count, const char* typeAndClass)
{
    auto message = query (0x0101, 0, count).name ("_cmplugin._udp.local").hex (typeAndClass);

    // The pointer c00c leads to the name of the first question at offset 12. Each copy takes 6
    // bytes, so 336 questions make 38 + 335 * 6 = 2048 bytes, provided typeAndClass holds 4 bytes.
    for (unsigned i = 1; i < count; ++i)
        message.hex ("c00c").hex (typeAndClass);

    return message;
}

TEST_F (Responding, AQuestionRepeatedInOneMessageDrawsOneAnswerAndOneLine)
{
    const std::vector<std::uint8_t> message = repeatedQuestion (336, "000c 8001");
    ASSERT_EQ (message.size(), 2048u);

    // All 336 questions are read and passed on; the repetition is caught later, when lines are
    // written and answers sent. At 2048 bytes the message is large enough for a unicast answer.
    EXPECT_EQ (receive (message), 336);
    EXPECT_EQ (sent.size(), 1u);
    EXPECT_EQ (events, (std::vector<std::string> { questionLine, unicastAnswerLine, "<sent>" }));
}

/** A 2048-byte query of digit-only names: a first long name of one-digit
    labels, then questions whose names point into it, each a different run
    of digits and dots; then, when asked, the plug-in's type. */
std::vector<std::uint8_t> digitNames (bool thenThePluginType)
{
    constexpr unsigned labels = 100;
    constexpr unsigned pointers = 290;
    auto message = query (0, 0, 1 + pointers + (thenThePluginType ? 1 : 0));

    // Each label takes two bytes, a length of 1 and a digit, so label number n starts at offset 12
    // + 2 * n.
    for (unsigned label = 0; label < labels; ++label)
        message.hex ("01").text (std::to_string (label % 10));

    message.hex ("00 000c 0001");

    // A pointer to label n names everything from there to the end of the first name, so a
    // different n gives a name of different length. The offset wraps after 100 pointers, and the
    // names then come round again. The highest offset is 210, well within the 14 bits a pointer
    // has.
    for (unsigned i = 0; i < pointers; ++i)
        message.u16 (0xC000 + 12 + 2 * (i % labels)).hex ("000c 0001");

    if (thenThePluginType)
        message.name ("_cmplugin._udp.local").hex ("000c 0001");

    return message;
}

TEST_F (Responding, AMessageOfManyNamesWritesFewLinesAndStillAnswersWhatItAsksOfUs)
{
    const auto flood = digitNames (false);
    // The size is 1957 bytes: 12 of header, 205 for the first question and 290 * 6 for the others.
    // The plug-in's question would add 26.
    ASSERT_LE (flood.size(), 2048u);
    receive (flood);

    // Repeated names do not use up the allowance, and once it is spent further names are dropped
    // without a line. None of them is a type the responder knows, so nothing is sent.
    EXPECT_EQ (events.size(), QuestionLines::maxOtherLines) << "a line for only a few of the other names";
    EXPECT_EQ (std::set<std::string> (events.begin(), events.end()).size(), events.size()) << "each of them once";
    EXPECT_TRUE (sent.empty());

    events.clear();
    receive (digitNames (true));
    // The three extra events are the question line, the answer line and the sending. The plug-in's
    // question comes last, when the allowance for other names is already spent, which shows that
    // its line is not counted against it.
    ASSERT_EQ (events.size(), QuestionLines::maxOtherLines + 3);
    EXPECT_EQ (events[QuestionLines::maxOtherLines], questionLine) << "the plug-in's type is never crowded out";
    EXPECT_EQ (sent.size(), 1u);
}

TEST_F (Responding, EachDestinationIsAnsweredOncePerMessage)
{
    // Padded, so that the answers straight to the querier fit.
    receive (paddedTo (query (1, 0, 4)
                           .name ("_cmplugin._udp.local")
                           .hex ("000c 8001")
                           .hex ("c00c 000c 0001")
                           .hex ("c00c 000c 8001")
                           .hex ("c00c 000c 0001"),
                       512));

    // The four questions alternate between asking for unicast and for multicast. The first two are
    // answered, one per destination, and the last two add nothing although the 512 bytes would
    // have room for more.
    ASSERT_EQ (sent.size(), 2u);
    EXPECT_FALSE (sent[0].toGroup);
    EXPECT_TRUE (sent[1].toGroup);

    // The next message is answered again, straight to the querier; the group
    // has heard the answer within the last second.
    receive (paddedTo (query (1, 0, 2).name ("_cmplugin._udp.local").hex ("000c 8001").hex ("c00c 000c 0001"), 256));
    // The limit per message has started over for the querier, but the one for the group runs on
    // time in the shared pacer. The new answer fits, with 144 bytes against a message of 256.
    ASSERT_EQ (sent.size(), 3u);
    EXPECT_FALSE (sent[2].toGroup);
}

struct UnansweredCase
{
    const char* description;
    std::vector<std::uint8_t> message;
    std::vector<std::string> expectedLines;
};

/** Names the case in test names and failure messages. */
void PrintTo (const UnansweredCase& testCase, std::ostream* stream) { *stream << testCase.description; }

class UnansweredQuestion : public Responding,
                           public ::testing::WithParamInterface<UnansweredCase>
{
};

// Runs each message from the default sender, on port 5353 and on link, so the message itself is
// the only reason for the missing answer.
TEST_P (UnansweredQuestion, IsLoggedAsSpecifiedWithoutAnswer)
{
    receive (GetParam().message);
    EXPECT_TRUE (sent.empty()) << GetParam().description;
    EXPECT_EQ (events, GetParam().expectedLines) << GetParam().description;
}

// The cases fall into two groups. Well-formed PTR and SRV questions that are not for this
// responder are logged; names are compared with their letter case, so _CMplugin is among them.
// Nothing is logged for A questions, responses, other opcodes, response codes, other classes or
// messages cut short. In the last case c00c at offset 12 points to itself, and the name is printed
// as empty.
INSTANTIATE_TEST_SUITE_P (
    Cases,
    UnansweredQuestion,
    ::testing::Values (
        // clang-format off
        UnansweredCase { "type in other letter case", query (0, 0, 1).name ("_CMplugin._udp.local").hex ("000c 0001"),
                         { "192.168.1.20:5353 : question PTR _CMplugin._udp.local.\n" } },
        UnansweredCase { "enumeration in other letter case", query (0, 0, 1).name ("_services._DNS-SD._udp.local").hex ("000c 0001"),
                         { "192.168.1.20:5353 : question PTR _services._DNS-SD._udp.local.\n" } },
        UnansweredCase { "another type", query (0, 0, 1).name ("_cmremote._udp.local").hex ("000c 8001"),
                         { "192.168.1.20:5353 : question PTR _cmremote._udp.local.\n" } },
        UnansweredCase { "SRV question for the instance", query (0, 0, 1).name ("studio._cmplugin._udp.local").hex ("0021 0001"),
                         { "192.168.1.20:5353 : question SRV  studio._cmplugin._udp.local.\n" } },
        UnansweredCase { "A question", query (0, 0, 1).name ("studio.local").hex ("0001 0001"), {} },
        UnansweredCase { "a query with a response code",
                         query (0, 0x0003, 1).name ("_services._dns-sd._udp.local").hex ("000c 0001"), {} },
        UnansweredCase { "a query with a response code, and the question after it",
                         query (0, 0x0001, 2).name ("_services._dns-sd._udp.local").hex ("000c 0001").name ("_cmplugin._udp.local").hex ("000c 0001"),
                         {} },
        UnansweredCase { "a response repeating the question", query (0, 0x8400, 1).name ("_cmplugin._udp.local").hex ("000c 8001"), {} },
        UnansweredCase { "a response with the unicast bit, from another responder",
                         query (0x1234, 0x8000, 1).name ("_services._dns-sd._udp.local").hex ("000c 8001"), {} },
        UnansweredCase { "inverse query (opcode 1)", query (0, 0x0800, 1).name ("_cmplugin._udp.local").hex ("000c 0001"), {} },
        UnansweredCase { "update (opcode 5)", query (0, 0x2800, 1).name ("_cmplugin._udp.local").hex ("000c 0001"), {} },
        UnansweredCase { "class 3", query (0, 0, 1).name ("_cmplugin._udp.local").hex ("000c 0003"), {} },
        UnansweredCase { "header cut short", MessageBytes().hex ("0000 0000 0001"), {} },
        UnansweredCase { "name cut short", query (0, 0, 1).hex ("09").text ("_cmpl"), {} },
        UnansweredCase { "type and class cut short", query (0, 0, 1).name ("_cmplugin._udp.local").hex ("000c"), {} },
        UnansweredCase { "question name that loops", query (0, 0, 1).hex ("c00c 000c 0001"),
                         { "192.168.1.20:5353 : question PTR \n" } }));
// clang-format on

TEST_F (Responding, QuestionOfAnotherClassEndsTheMessageButNotWhatCameBefore)
{
    // The second question has class 3, and reading stops there. The third is a valid one but is
    // not reached, so the count is 1 and not 2; the answer to the first has been sent by then and
    // stands.
    const auto passed = receive (query (0, 0, 3)
                                     .name ("_cmplugin._udp.local")
                                     .hex ("000c 0001")
                                     .hex ("c00c 000c 0003")
                                     .hex ("c00c 000c 0001"));
    EXPECT_EQ (passed, 1);
    EXPECT_EQ (sent.size(), 1u);
}

TEST_F (Responding, NamesArePrintedEscaped)
{
    // The first label is three bytes long with a zero byte in the middle. Its length comes from
    // the length byte, so the zero must be printed as \000 and not end the name.
    receive (query (0, 0, 1).hex ("03 61 00 62").name ("local").hex ("000c 0001"));
    // The single label has 11 bytes (0b), and the escapes are three decimal digits: the newline is
    // \010, the space \032 and the colon \058. Unescaped, the newline would split the log line, "
    // : " would look like the separator after the endpoint, and the dot, here \046, would read as
    // a boundary between two labels.
    receive (query (0, 0, 1).hex ("0b").text ("a\nb : c.d\\e").hex ("00 0021 0001"));
    // clang-format off
    EXPECT_EQ (events, (std::vector<std::string> { "192.168.1.20:5353 : question PTR a\\000b.local.\n",
                                                   "192.168.1.20:5353 : question SRV  a\\010b\\032\\058\\032c\\046d\\092e.\n" }));
    // clang-format on
}
} // namespace
