#include "MessageBytes.h"

#include "discovery/QuestionAnswerer.h"
#include "discovery/QuestionParser.h"

#include <gtest/gtest.h>

#ifdef _WIN32
 #include <ws2tcpip.h>
#else
 #include <arpa/inet.h>
#endif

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

        return readQuestions (message, [&] (const Question& question) {
            answerQuestion (
                question, message, source, studio(), [this] (const std::string& line) { events.push_back (line); },
                [this] (const OutgoingAnswer& answer) {
                    events.push_back ("<sent>");
                    sent.push_back ({ answer.message, answer.toGroup });
                });
        });
    }

    bool onLink = true;
    std::vector<std::string> events;
    std::vector<Sent> sent;
};

const std::string questionLine = "192.168.1.20:5353 : question PTR _cmplugin._udp.local.\n";

TEST_F (Responding, UnicastQuestionForTheServiceIsAnsweredToTheQuerier)
{
    EXPECT_EQ (receive (query (0x1234, 0, 1).name ("_cmplugin._udp.local").hex ("000c 8001")), 1);

    EXPECT_EQ (events, (std::vector<std::string> { questionLine, "  --> answer studio._cmplugin._udp.local. port 5342 (unicast)\n", "<sent>" }));
    ASSERT_EQ (sent.size(), 1u);
    EXPECT_FALSE (sent[0].toGroup);
    EXPECT_EQ (sent[0].message, writeServiceAnswer (studio(), { true, 0x1234, false }));
}

TEST_F (Responding, MulticastQuestionIsAnsweredToTheGroup)
{
    receive (query (0x1234, 0, 1).name ("_cmplugin._udp.local").hex ("000c 0001"));

    EXPECT_EQ (events, (std::vector<std::string> { questionLine, "  --> answer studio._cmplugin._udp.local. port 5342 (multicast)\n", "<sent>" }));
    ASSERT_EQ (sent.size(), 1u);
    EXPECT_TRUE (sent[0].toGroup);
    EXPECT_EQ (sent[0].message, writeServiceAnswer (studio(), { false, 0, false }));
}

TEST_F (Responding, LegacyQuerierGetsAnAnswerWithoutCacheFlushBits)
{
    receive (query (0x0042, 0, 1).name ("_cmplugin._udp.local").hex ("000c 8001"), 40000);

    ASSERT_EQ (sent.size(), 1u);
    EXPECT_EQ (sent[0].message, writeServiceAnswer (studio(), { true, 0x0042, true }));
}

TEST_F (Responding, EnumerationQuestionIsAnsweredWithIdZero)
{
    receive (query (0x7777, 0, 1).name ("_services._dns-sd._udp.local").hex ("000c 0001"));

    EXPECT_EQ (events, (std::vector<std::string> { "192.168.1.20:5353 : question PTR _services._dns-sd._udp.local.\n",
                                                   "  --> answer _cmplugin._udp.local. \n", "<sent>" }));
    ASSERT_EQ (sent.size(), 1u);
    EXPECT_FALSE (sent[0].toGroup);
    EXPECT_EQ (sent[0].message, writeEnumerationAnswer ("_cmplugin._udp.local."));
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
        UnansweredCase { "enumeration among two questions, and the question after it",
                         query (0, 0, 2).name ("_services._dns-sd._udp.local").hex ("000c 0001").name ("_cmplugin._udp.local").hex ("000c 0001"),
                         {} },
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

TEST_F (Responding, NamesWithNulBytesArePrintedUpToTheNul)
{
    receive (query (0, 0, 1).hex ("03 61 00 62").name ("local").hex ("000c 0001"));
    EXPECT_EQ (events, std::vector<std::string> { "192.168.1.20:5353 : question PTR a\n" });
}
} // namespace
