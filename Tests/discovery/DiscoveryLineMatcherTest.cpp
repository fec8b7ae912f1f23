/*
 * Checks the functions that pick renderers, attributes, host addresses and questions out of
 * discovery's text lines. Tables of lines pair each input with the fields expected or with no
 * match, and most of the refused lines differ from a good one in a single detail. A time limit
 * guards against slow matching of long hostile lines. Finally, the answer and question matchers
 * are held against two regular expressions, on chosen lines and on random ones, so a change in
 * what they accept has to be made in the expressions as well.
 */
#include "discovery/DiscoveryLineMatcher.h"

#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <regex>

using namespace cmachine;

namespace
{
// The well-formed SRV line: a match for matchAnswer, and one that the TXT and host address
// matchers have to refuse.
const std::string srvLine = "192.168.1.20:5353 : additional Studio._cmremote._udp.local. SRV Studio.local. priority 0 weight 0 port 5341\n";

struct AnswerCase
{
    // clang-format off
    const char* description;
    std::string line;
    // Empty where the line must not match at all.
    std::optional<std::tuple<std::string, std::string, int>> expected; // address, instance, port
    // clang-format on
};

/** Names the case in test names and failure messages. */
void PrintTo (const AnswerCase& testCase, std::ostream* stream) { *stream << testCase.description; }

class AnswerLines : public ::testing::TestWithParam<AnswerCase>
{
};

TEST_P (AnswerLines, YieldTheRendererOrNothing)
{
    const auto& testCase = GetParam();
    const auto match = DiscoveryLineMatcher::matchAnswer (testCase.line);
    // Has to stop the test on a difference: below, the expected value is read whenever there is a
    // match, and it has to exist then.
    ASSERT_EQ (match.has_value(), testCase.expected.has_value()) << testCase.description;

    if (match)
    {
        EXPECT_EQ (std::make_tuple (match->address, match->instance, match->port), *testCase.expected) << testCase.description;
    }
}

// The instance is everything before the last three labels, so "My.Desk._cmremote._udp.local."
// gives "My.Desk" with its dot. The sender's port must have exactly four digits, which rules out
// 53530. The port 99999999999 does not fit an int, so that line is no match rather than one with a
// wrapped number.
INSTANTIATE_TEST_SUITE_P (
    Cases,
    AnswerLines,
    ::testing::Values (
        // clang-format off
        AnswerCase { "SRV in the additional section", srvLine, std::make_tuple ("192.168.1.20", "Studio", 5341) },
        AnswerCase { "instance label with dots",
                     "10.0.0.7:5353 : additional My.Desk._cmremote._udp.local. SRV desk.local. priority 0 weight 0 port 7000\n",
                     std::make_tuple ("10.0.0.7", "My.Desk", 7000) },
        AnswerCase { "any service type is taken",
                     "10.0.0.7:5353 : additional X._other._tcp.local. SRV x.local. priority 0 weight 0 port 80\n",
                     std::make_tuple ("10.0.0.7", "X", 80) },
        AnswerCase { "SRV in the answer section",
                     "192.168.1.20:5353 : answer Studio._cmremote._udp.local. SRV Studio.local. priority 0 weight 0 port 5341\n",
                     std::nullopt },
        AnswerCase { "five-digit source port",
                     "192.168.1.20:53530 : additional Studio._cmremote._udp.local. SRV Studio.local. priority 0 weight 0 port 5341\n",
                     std::nullopt },
        AnswerCase { "IPv6 source",
                     "[fe80::1%veth0]:5353 : additional Studio._cmremote._udp.local. SRV Studio.local. priority 0 weight 0 port 5341\n",
                     std::nullopt },
        AnswerCase { "A record", "192.168.1.20:5353 : additional Studio.local. A 192.168.1.20\n", std::nullopt },
        AnswerCase { "port beyond int", "1.2.3.4:5353 : additional a.b.c.d. SRV t. priority 0 weight 0 port 99999999999\n",
                     std::nullopt },
        AnswerCase { "an answer line inside another line's text",
                     "10.0.0.9:5353 : question PTR 10.0.0.66:5353 : additional Evil._cmremote._udp.local. SRV e.local. port 5341\n",
                     std::nullopt },
        AnswerCase { "anything before the sender", "x192.168.1.20:5353 : additional S._cmremote._udp.local. SRV s. priority 0 weight 0 port 1\n",
                     std::nullopt }));
// clang-format on

TEST (TxtLines, YieldTheAttributeOrNothing)
{
    const struct
    {
        const char* line;
        // Two levels of absence: the outer one means that the line does not match, the inner one
        // that the attribute has a key but no value, as in "TXT flag".
        std::optional<std::tuple<std::string, std::string, std::string, std::optional<std::string>>> expected;
    } cases[] {
        { "10.0.0.2:5353 : additional live._cmplugin._udp.local. TXT rev = 7\n",
          std::make_tuple ("10.0.0.2", "live._cmplugin._udp.local.", "rev", std::optional<std::string> ("7")) },
        { "10.0.0.2:5353 : answer live._cmplugin._udp.local. TXT flag\n",
          std::make_tuple ("10.0.0.2", "live._cmplugin._udp.local.", "flag", std::nullopt) },
        { "10.0.0.2:5353 : additional live._cmplugin._udp.local. TXT rev = 7", std::nullopt },
        { "10.0.0.2:5353 : additional live._cmplugin._udp.local. TXT rev = 7 8\n", std::nullopt },
        { "10.0.0.2:5353 : additional live._cmplugin._udp.local. TXT rev : 7\n", std::nullopt },
        { "10.0.0.2:5353 : additional live._cmplugin._udp.local. SRV rev = 7\n", std::nullopt },
        { srvLine.c_str(), std::nullopt },
    };

    for (const auto& c : cases)
    {
        const auto match = DiscoveryLineMatcher::matchTxt (c.line);
        // The outer level is compared first, so that the fields below are read only when both
        // sides have them.
        ASSERT_EQ (match.has_value(), c.expected.has_value()) << c.line;

        if (match)
        {
            EXPECT_EQ (std::make_tuple (match->sender, match->owner, match->key, match->value), *c.expected) << c.line;
        }
    }
}

TEST (AnswerLines, GiveTheSrvTargetAndTheTtlThatEndsTheLine)
{
    EXPECT_EQ (DiscoveryLineMatcher::matchAnswer (srvLine)->target, "Studio.local.");
    // A missing ttl stays distinct from a ttl of 0, which the table below expects as a value.
    EXPECT_FALSE (DiscoveryLineMatcher::matchAnswer (srvLine)->ttl.has_value()) << "a line without one";

    const std::string start = "192.168.1.20:5353 : additional Studio._cmremote._udp.local. SRV Studio.local. priority 0 weight 0 port 5341";
    const struct
    {
        const char* ending;
        // 4294967295 is the largest number that 32 bits hold; one more gives no ttl. The same goes
        // for a ttl without digits, with trailing letters or given twice.
        std::optional<std::uint32_t> ttl;
    } cases[] { { " ttl 120\n", 120 }, { " ttl 0\n", 0 }, { " ttl 4294967295\n", 4294967295u }, { " ttl 4294967296\n", std::nullopt }, { " ttl\n", std::nullopt }, { " ttl 12x\n", std::nullopt }, { " ttl 120 ttl 1\n", std::nullopt } };

    for (const auto& c : cases)
    {
        const auto match = DiscoveryLineMatcher::matchAnswer (start + c.ending);
        // A ttl that cannot be read costs only the ttl: the line still matches and keeps its port.
        ASSERT_TRUE (match.has_value()) << c.ending;
        EXPECT_EQ (match->port, 5341) << c.ending;
        EXPECT_EQ (match->ttl, c.ttl) << c.ending;
    }
}

struct AddressCase
{
    // clang-format off
    const char* description;
    std::string line;
    // The sender and the address are separate fields, since a record may name another address than
    // the one it came from. The owner keeps its final dot.
    std::optional<std::tuple<std::string, std::string, std::string>> expected; // sender, owner, address
    // clang-format on
};

/** Names the case in test names and failure messages. */
void PrintTo (const AddressCase& testCase, std::ostream* stream) { *stream << testCase.description; }

class HostAddressLines : public ::testing::TestWithParam<AddressCase>
{
};

TEST_P (HostAddressLines, YieldTheRecordOrNothing)
{
    const auto& testCase = GetParam();
    const auto match = DiscoveryLineMatcher::matchHostAddress (testCase.line);
    ASSERT_EQ (match.has_value(), testCase.expected.has_value()) << testCase.description;

    if (match)
    {
        EXPECT_EQ (std::make_tuple (match->sender, match->owner, match->address), *testCase.expected) << testCase.description;
    }
}

// An IPv6 sender is taken here, brackets and zone included, although matchAnswer refuses one. The
// line end is required: the same A record without "\n" is no match, so a line cut short cannot
// pass off part of an address as the whole.
INSTANTIATE_TEST_SUITE_P (
    Cases,
    HostAddressLines,
    ::testing::Values (
        // clang-format off
        AddressCase { "A in the additional section", "192.168.1.20:5353 : additional Studio.local. A 192.168.1.20\n",
                      std::make_tuple ("192.168.1.20", "Studio.local.", "192.168.1.20") },
        AddressCase { "AAAA in the answer section", "192.168.1.20:5353 : answer Studio.local. AAAA fe80::14\n",
                      std::make_tuple ("192.168.1.20", "Studio.local.", "fe80::14") },
        AddressCase { "from an IPv6 sender", "[fe80::14%eth0]:5353 : additional Studio.local. A 10.0.0.1\n",
                      std::make_tuple ("[fe80::14%eth0]", "Studio.local.", "10.0.0.1") },
        AddressCase { "an SRV line", srvLine, std::nullopt },
        AddressCase { "no line end", "192.168.1.20:5353 : additional Studio.local. A 192.168.1.20", std::nullopt },
        AddressCase { "a field more", "192.168.1.20:5353 : additional Studio.local. A 192.168.1.20 x\n", std::nullopt },
        AddressCase { "another section word", "192.168.1.20:5353 : question Studio.local. A 192.168.1.20\n", std::nullopt },
        AddressCase { "no port", "192.168.1.20 : additional Studio.local. A 192.168.1.20\n", std::nullopt },
        AddressCase { "an A record line inside a question line",
                      "10.0.0.9:5353 : question PTR x 1.2.3.4:5353 : additional Studio.local. A 6.6.6.6\n", std::nullopt }));
// clang-format on

TEST (QuestionLines, YieldTheNameAskedForByAnIPv4Querier)
{
    const auto match = DiscoveryLineMatcher::matchQuestion ("192.168.1.20:5353 : question PTR _cmplugin._udp.local.\n");
    ASSERT_TRUE (match.has_value());
    EXPECT_EQ (match->address, "192.168.1.20");
    EXPECT_EQ (match->name, "_cmplugin._udp.local.");

    EXPECT_FALSE (DiscoveryLineMatcher::matchQuestion ("[fe80::1%veth0]:5353 : question PTR _cmplugin._udp.local.\n"));
    // Only PTR questions count; this line differs in its record type and in the second space after
    // it.
    EXPECT_FALSE (DiscoveryLineMatcher::matchQuestion ("192.168.1.20:5353 : question SRV  _cmplugin._udp.local.\n"));
    // A five-digit source port is fine for a question, unlike for an answer, where the port must
    // have four digits.
    EXPECT_EQ (DiscoveryLineMatcher::matchQuestion ("10.1.2.3:40000 : question PTR _cmremote._udp.local.\n")->name,
               "_cmremote._udp.local.");

    // Only the sender at the start of a line asks: not one written in a name,
    // nor an off-link sender, nor a run of digits that holds more than an address.
    EXPECT_FALSE (DiscoveryLineMatcher::matchQuestion ("10.0.0.9:5353 : question SRV  1.2.3.4:5353 : question PTR _cmplugin._udp.local.\n"));
    EXPECT_FALSE (DiscoveryLineMatcher::matchQuestion ("10.99.0.1:5353 : off-link question PTR _cmplugin._udp.local.\n"));
    // Five numbers with dots between them: the part before the colon has to be used up by exactly
    // four.
    EXPECT_FALSE (DiscoveryLineMatcher::matchQuestion ("1.2.3.4.5:5353 : question PTR _cmplugin._udp.local.\n"));
}

TEST (LineMatching, HostileLinesAreMatchedQuickly)
{
    // A backtracking search needs exponential time for these.
    const auto digits = std::string (400, '1');
    // Every dot is a possible label border, so a search that tries each split in turn has a great
    // many to go through.
    const auto dots = std::string (300, '.');

    const std::vector<std::string> lines {
        "10.0.0.1:5353 : additional " + digits + " SRV x port 1\n",
        digits + ":5353 : additional " + digits + "\n",
        digits + ":5353 : question PTR " + digits,
        "1.2.3.4:5353 : additional a" + dots + "b. SRV " + dots + " port " + digits,
    };
    // The steady clock is not moved by changes to the system time, so the measured span is real.
    const auto start = std::chrono::steady_clock::now();

    for (const auto& line : lines)
    {
        // The results do not matter here, only the time that all the calls take together.
        DiscoveryLineMatcher::matchAnswer (line);
        DiscoveryLineMatcher::matchQuestion (line);
    }

    EXPECT_LT (std::chrono::steady_clock::now() - start, std::chrono::seconds (1));
}

/** The matcher must agree with the regular-expression search it replaces. */
class AgreesWithRegex : public ::testing::Test
{
protected:
    // Runs both matchers on one line and requires the same verdict and the same fields as the
    // patterns. A failed assertion returns from this function only, so the caller has to look for
    // failures itself if it wants to stop.
    static void expectSameResults (const std::string& line)
    {
        // The dot after each run of digits is optional, so "12345" passes as four runs, while
        // "123" has too few digits and "1..2.3.4" has a dot too many. The final group stops at a
        // carriage return or line feed, which "." does not match: "x\r\ny" gives the name "x". The
        // patterns are static so that they are compiled once for thousands of lines.
        static const std::regex questionPattern ("^((?:[0-9]+\\.?){4}):[0-9]+ : question PTR (.*)", std::regex::ECMAScript);
        // Each ".*" takes as much as it can, so the last " port " followed by a digit wins: "port
        // 1 port 2" gives 2. Groups 1, 2 and 5 are the address, the instance and the port; 3 and 4
        // are the two labels after the instance.
        static const std::regex answerPattern (
            "^((?:[0-9]+\\.?)+):[0-9]{4} : additional (.*)\\.(.*)\\.(.*)\\..*\\. SRV .* port ([0-9]+)", std::regex::ECMAScript);

        // The groups point into the line and do not copy it, so the line has to live as long as
        // they are read.
        std::smatch groups;
        const auto question = DiscoveryLineMatcher::matchQuestion (line);

        if (std::regex_search (line, groups, questionPattern))
        {
            ASSERT_TRUE (question.has_value()) << line;
            EXPECT_EQ (question->address, groups[1].str()) << line;
            EXPECT_EQ (question->name, groups[2].str()) << line;
        }
        else
        {
            EXPECT_FALSE (question.has_value()) << line;
        }

        const auto answer = DiscoveryLineMatcher::matchAnswer (line);

        if (std::regex_search (line, groups, answerPattern))
        {
            ASSERT_TRUE (answer.has_value()) << line;
            EXPECT_EQ (answer->address, groups[1].str()) << line;
            EXPECT_EQ (answer->instance, groups[2].str()) << line;
            // std::stoi throws for a number beyond int, so a line written for this check should
            // keep its port within that range.
            EXPECT_EQ (answer->port, std::stoi (groups[5].str())) << line;
        }
        else
        {
            EXPECT_FALSE (answer.has_value()) << line;
        }
    }
};

TEST_F (AgreesWithRegex, OnTypicalAndOddLines)
{
    // Some of these match in surprising ways. In the line with "a.b. SRV t port 3", the first name
    // has too few labels, so the instance stretches from "a.b." across the second sender up to
    // "p", and the port is 9. The next line is the same kind of text with a five-digit source port
    // at its start, and so matches nothing, even though a good answer follows inside it.
    for (const auto* line : {
             "192.168.1.20:5353 : additional Studio._cmremote._udp.local. SRV Studio.local. priority 0 weight 0 port 5341\n",
             "192.168.1.20:5353 : question PTR _cmplugin._udp.local.\n",
             "1.2.3.4.:5353 : question PTR x\n",
             "1..2.3.4:5353 : question PTR x\n",
             "12345:1 : question PTR x\r\ny",
             "123:1 : question PTR x",
             "1.2.3.4.5:6 : question PTR 7.8.9.10:11 : question PTR inner",
             "9.9.9.9:5353 : additional a.b.c. SRV t. priority 0 weight 0 port 1 port 2",
             "9.9.9.9:5353 : additional a.b.c.. SRV . SRV x port 12 port y",
             "9.9.9.9:5353 : additional a.b.c.d. SRV t port 3\n5.5.5.5:5353 : additional e.f.g.h. SRV u port 4",
             "9.9.9.9:5353 : additional a.b. SRV t port 3 1.1.1.1:1234 : additional p.q.r.s. SRV v port 9",
             "9.9.9.9:53535 : additional a.b.c.d. SRV t port 3 1.1.1.1:1234 : additional p.q.r.s. SRV v port 9",
         })
        expectSameResults (line);
}

TEST_F (AgreesWithRegex, OnGeneratedLines)
{
    // Pieces that the patterns care about, joined at random; short enough for
    // the regular-expression engine.
    const std::vector<std::string> pieces { "1", "23", ".", ":", ":5353", ":53530", " ", "a",
                                            "..", "\n", "\r", " SRV ", ". SRV ", " port ", " port 7", " : additional ",
                                            " : question PTR ", "_cmplugin._udp.local.", "[fe80::1]" };
    std::mt19937 random (20231219);
    // Both bounds are included, hence the size less one.
    std::uniform_int_distribution<std::size_t> pick (0, pieces.size() - 1);
    std::uniform_int_distribution<int> length (1, 14);

    for (int i = 0; i < 4000; ++i)
    {
        std::string line;

        // Joins 1 to 14 pieces; the length is drawn once, when the loop starts.
        for (int n = length (random); n > 0; --n)
            line += pieces[pick (random)];

        expectSameResults (line);

        // Stops at the first line on which the two disagree, since one cause could otherwise fail
        // on many of the 4000 lines.
        if (HasFailure())
            return;
    }
}
} // namespace
