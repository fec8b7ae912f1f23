#include "MessageBytes.h"

#include "discovery/QuestionAnswerer.h"
#include "discovery/QuestionParser.h"

#include <gtest/gtest.h>

#ifdef _WIN32
 #include <ws2tcpip.h>
#else
 #include <arpa/inet.h>
#endif

#include <algorithm>

using namespace cmachine;

namespace
{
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

    int receive (const std::vector<std::uint8_t>& message, std::uint16_t sourcePort = 5353)
    {
        QuestionSource source;
        source.endpoint = "192.168.1.20:" + std::to_string (sourcePort);
        source.fromMdnsPort = sourcePort == 5353;
        source.isOnLocalLink = [this] { return onLink; };
        pacer.beginMessage (1, AnswerPacer::Clock::now());

        return readQuestions (message, [&] (const Question& question) {
            answerQuestion (
                question, message, source, studio(), pacer, [this] (const std::string& line) { events.push_back (line); },
                [this] (const OutgoingAnswer& answer) {
                    events.push_back ("<sent>");
                    sent.push_back ({ answer.message, answer.toGroup });
                });
        });
    }

    bool onLink = true;
    AnswerPacer pacer;
    std::vector<std::string> events;
    std::vector<Sent> sent;
};

const std::string questionLine = "192.168.1.20:5353 : question PTR _cmplugin._udp.local.\n";
const std::string unicastAnswerLine = "  --> answer studio._cmplugin._udp.local. port 5342 (unicast)\n";
const std::string multicastAnswerLine = "  --> answer studio._cmplugin._udp.local. port 5342 (multicast)\n";

TEST_F (Responding, UnicastQuestionForTheServiceIsAnsweredToTheQuerierWithoutTheQuestion)
{
    EXPECT_EQ (receive (query (0x1234, 0, 1).name ("_cmplugin._udp.local").hex ("000c 8001")), 1);

    EXPECT_EQ (events, (std::vector<std::string> { questionLine, unicastAnswerLine, "<sent>" }));
    ASSERT_EQ (sent.size(), 1u);
    EXPECT_FALSE (sent[0].toGroup);
    EXPECT_EQ (sent[0].message, writeServiceAnswer (studio(), { AnswerDestination::querier, 0x1234, 0x8001 }));
}

TEST_F (Responding, MulticastQuestionIsAnsweredToTheGroup)
{
    receive (query (0x1234, 0, 1).name ("_cmplugin._udp.local").hex ("000c 0001"));

    EXPECT_EQ (events, (std::vector<std::string> { questionLine, multicastAnswerLine, "<sent>" }));
    ASSERT_EQ (sent.size(), 1u);
    EXPECT_TRUE (sent[0].toGroup);
    EXPECT_EQ (sent[0].message, writeServiceAnswer (studio(), { AnswerDestination::group, 0, 0 }));
}

TEST_F (Responding, LegacyQuerierIsAnsweredStraightWithItsQuestionWhateverItAsksFor)
{
    for (const unsigned questionClass : { 0x8001u, 0x0001u })
    {
        sent.clear();
        events.clear();
        receive (query (0x0042, 0, 1).name ("_cmplugin._udp.local").u16 (12).u16 (questionClass), 40000);

        ASSERT_EQ (sent.size(), 1u) << questionClass;
        EXPECT_FALSE (sent[0].toGroup) << questionClass;
        EXPECT_EQ (sent[0].message, writeServiceAnswer (studio(), { AnswerDestination::legacyQuerier, 0x0042,
                                                                    static_cast<std::uint16_t> (questionClass) }));
        EXPECT_EQ (events[1], unicastAnswerLine);
    }
}

struct EnumerationCase
{
    const char* description;
    std::uint16_t sourcePort;
    unsigned questionClass;
    bool toGroup;
    AnswerForm form;
};

/** Names the case in test names and failure messages. */
void PrintTo (const EnumerationCase& testCase, std::ostream* stream) { *stream << testCase.description; }

class EnumerationQuestion : public Responding, public ::testing::WithParamInterface<EnumerationCase>
{
};

TEST_P (EnumerationQuestion, IsAnsweredInTheFormItsQuerierUnderstands)
{
    const auto& testCase = GetParam();
    receive (query (0x7777, 0, 1).name ("_services._dns-sd._udp.local").u16 (12).u16 (testCase.questionClass), testCase.sourcePort);

    EXPECT_EQ (events, (std::vector<std::string> { "192.168.1.20:" + std::to_string (testCase.sourcePort)
                                                       + " : question PTR _services._dns-sd._udp.local.\n",
                                                   "  --> answer _cmplugin._udp.local. \n", "<sent>" }));
    ASSERT_EQ (sent.size(), 1u);
    EXPECT_EQ (sent[0].toGroup, testCase.toGroup);
    EXPECT_EQ (sent[0].message, writeEnumerationAnswer ("_cmplugin._udp.local.", testCase.form));
}

INSTANTIATE_TEST_SUITE_P (
    Forms,
    EnumerationQuestion,
    ::testing::Values (
        EnumerationCase { "mDNS querier", 5353, 0x0001, true, { AnswerDestination::group, 0, 0 } },
        EnumerationCase { "mDNS querier asking for unicast", 5353, 0x8001, false, { AnswerDestination::querier, 0, 0 } },
        EnumerationCase { "legacy querier", 40000, 0x8001, false, { AnswerDestination::legacyQuerier, 0x7777, 0x8001 } }));

TEST_F (Responding, EnumerationAmongOtherQuestionsIsAnsweredLikeTheOthers)
{
    // The system's mDNS service asks for the enumeration together with the types it browses.
    const auto passed = receive (query (0, 0, 2)
                                     .name ("_services._dns-sd._udp.local").hex ("000c 0001")
                                     .name ("_cmplugin._udp.local").hex ("000c 0001"));

    EXPECT_EQ (passed, 2);
    ASSERT_EQ (sent.size(), 2u);
    EXPECT_EQ (sent[0].message, writeEnumerationAnswer ("_cmplugin._udp.local.", { AnswerDestination::group, 0, 0 }));
    EXPECT_EQ (sent[1].message, writeServiceAnswer (studio(), { AnswerDestination::group, 0, 0 }));
}

TEST_F (Responding, OffLinkSenderGetsNothing)
{
    onLink = false;
    receive (query (1, 0, 1).name ("_cmplugin._udp.local").hex ("000c 8001"));
    receive (query (1, 0, 1).name ("_cmplugin._udp.local").hex ("000c 0001"));
    receive (query (1, 0, 1).name ("_services._dns-sd._udp.local").hex ("000c 0001"));

    EXPECT_TRUE (sent.empty());
    EXPECT_EQ (events.size(), 3u) << "only the question lines";
}

/** A 2048-byte query holding one question, then count - 1 copies of it by name pointer. */
MessageBytes repeatedQuestion (unsigned count, const char* typeAndClass)
{
    auto message = query (0x0101, 0, count).name ("_cmplugin._udp.local").hex (typeAndClass);

    for (unsigned i = 1; i < count; ++i)
        message.hex ("c00c").hex (typeAndClass);

    return message;
}

TEST_F (Responding, AQuestionRepeatedInOneMessageDrawsOneAnswer)
{
    const std::vector<std::uint8_t> message = repeatedQuestion (336, "000c 8001");
    ASSERT_EQ (message.size(), 2048u);

    EXPECT_EQ (receive (message), 336);
    EXPECT_EQ (sent.size(), 1u);
    EXPECT_EQ (std::count (events.begin(), events.end(), unicastAnswerLine), 1) << "an answer line only for what is sent";
}

TEST_F (Responding, EachDestinationIsAnsweredOncePerMessage)
{
    receive (query (1, 0, 4)
                 .name ("_cmplugin._udp.local").hex ("000c 8001")
                 .hex ("c00c 000c 0001")
                 .hex ("c00c 000c 8001")
                 .hex ("c00c 000c 0001"));

    ASSERT_EQ (sent.size(), 2u);
    EXPECT_FALSE (sent[0].toGroup);
    EXPECT_TRUE (sent[1].toGroup);

    // The next message is answered again, straight to the querier; the group
    // has heard the answer within the last second.
    receive (query (1, 0, 2).name ("_cmplugin._udp.local").hex ("000c 8001").hex ("c00c 000c 0001"));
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

class UnansweredQuestion : public Responding, public ::testing::WithParamInterface<UnansweredCase>
{
};

TEST_P (UnansweredQuestion, IsLoggedAsSpecifiedWithoutAnswer)
{
    receive (GetParam().message);
    EXPECT_TRUE (sent.empty()) << GetParam().description;
    EXPECT_EQ (events, GetParam().expectedLines) << GetParam().description;
}

INSTANTIATE_TEST_SUITE_P (
    Cases,
    UnansweredQuestion,
    ::testing::Values (
        UnansweredCase { "type in other letter case", query (0, 0, 1).name ("_CMplugin._udp.local").hex ("000c 0001"),
                         { "192.168.1.20:5353 : question PTR _CMplugin._udp.local.\n" } },
        UnansweredCase { "enumeration in other letter case", query (0, 0, 1).name ("_services._DNS-SD._udp.local").hex ("000c 0001"),
                         { "192.168.1.20:5353 : question PTR _services._DNS-SD._udp.local.\n" } },
        UnansweredCase { "another type", query (0, 0, 1).name ("_cmremote._udp.local").hex ("000c 8001"),
                         { "192.168.1.20:5353 : question PTR _cmremote._udp.local.\n" } },
        UnansweredCase { "SRV question for the instance", query (0, 0, 1).name ("studio._cmplugin._udp.local").hex ("0021 0001"),
                         { "192.168.1.20:5353 : question SRV  studio._cmplugin._udp.local.\n" } },
        UnansweredCase { "A question", query (0, 0, 1).name ("studio.local").hex ("0001 0001"), {} },
        UnansweredCase { "enumeration with nonzero flags",
                         query (0, 0x0100, 1).name ("_services._dns-sd._udp.local").hex ("000c 0001"), {} },
        UnansweredCase { "enumeration with nonzero flags, and the question after it",
                         query (0, 0x0100, 2).name ("_services._dns-sd._udp.local").hex ("000c 0001").name ("_cmplugin._udp.local").hex ("000c 0001"),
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

TEST_F (Responding, QuestionOfAnotherClassEndsTheMessageButNotWhatCameBefore)
{
    const auto passed = receive (query (0, 0, 3)
                                     .name ("_cmplugin._udp.local").hex ("000c 0001")
                                     .hex ("c00c 000c 0003")
                                     .hex ("c00c 000c 0001"));
    EXPECT_EQ (passed, 1);
    EXPECT_EQ (sent.size(), 1u);
}

TEST_F (Responding, NamesArePrintedEscaped)
{
    receive (query (0, 0, 1).hex ("03 61 00 62").name ("local").hex ("000c 0001"));
    receive (query (0, 0, 1).hex ("0b").text ("a\nb : c.d\\e").hex ("00 0021 0001"));
    EXPECT_EQ (events, (std::vector<std::string> { "192.168.1.20:5353 : question PTR a\\000b.local.\n",
                                                   "192.168.1.20:5353 : question SRV  a\\010b\\032\\058\\032c\\046d\\092e.\n" }));
}
} // namespace
