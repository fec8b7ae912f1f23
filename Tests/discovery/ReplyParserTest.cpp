/*
 * Feeds hand-built DNS messages to the reply readers and compares the text lines they print.
 * header and record assemble the bytes, readReply and readEnumeration collect the printed lines,
 * and line builds the expected text with the sender in front. The tests go from which messages are
 * accepted, through the format of each record type and the escaping of received text, to TXT
 * limits and damaged messages. The last group covers replies to the service enumeration query,
 * which pass a stricter check.
 */
#include "MessageBytes.h"

#include "discovery/MdnsMessages.h"
#include "discovery/ReplyParser.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#endif

using namespace cmachine;

namespace
{
constexpr const char* sender = "192.168.1.20:5353";

using Lines = std::vector<std::string>;

// Six 16-bit fields make 12 bytes, so the first name after the header starts at offset 12. That is
// why the pointer c00c in the tests below refers to the first question or the first owner. The
// counts are written as given and must be matched by hand to the records that follow, except where
// a test wants them wrong.
MessageBytes header (unsigned id, unsigned flags, unsigned questions, unsigned answers, unsigned authorities, unsigned additionals)
{
    return MessageBytes().u16 (id).u16 (flags).u16 (questions).u16 (answers).u16 (authorities).u16 (additionals);
}

/** A record owned by a name written out in full. */
MessageBytes record (MessageBytes message, const char* owner, unsigned type, const MessageBytes& data,
                     unsigned recordClass = 0x0001)
{
    // The length field is taken from the data itself, so records built here always state their
    // true size. Tests that need a false length write the bytes out by hand. The TTL 00000078 is
    // 120 seconds, the value seen in the expected lines.
    const auto bytes = data.get();
    message.name (owner).u16 (type).u16 (recordClass).hex ("00000078").u16 (static_cast<unsigned> (bytes.size()));
    // Pointer and size are passed together because the data may contain zero bytes, at which a
    // plain C string would end.
    message.text ({ reinterpret_cast<const char*> (bytes.data()), bytes.size() });
    return message;
}

/** The lines of a reply to the browse query with queryId. */
Lines readReply (const std::vector<std::uint8_t>& message, std::uint16_t queryId = 0)
{
    // Filled by the callback, one element for each printed line, so an empty result means that the
    // message was ignored or held nothing to print.
    Lines lines;
    readQueryReplies (
        message, sender, [&lines] (const std::string& line) { lines.push_back (line); }, queryId);
    return lines;
}

Lines readEnumeration (const std::vector<std::uint8_t>& message)
{
    Lines lines;
    readEnumerationReplies (message, sender, [&lines] (const std::string& line) { lines.push_back (line); });
    return lines;
}

std::string line (const std::string& text) { return std::string (sender) + " : " + text + "\n"; }

TEST (ReplyLines, ServiceAnswerOfAnotherHost)
{
    ServiceRecord renderer;
    renderer.serviceType = "_cmremote._udp.local.";
    renderer.hostName = "Studio";
    renderer.port = 5341;
    // C0 A8 01 14 is 192.168.1.20. htonl puts the bytes in network order whatever the machine's
    // own order.
    renderer.ipv4Address = htonl (0xC0A80114);
    renderer.ipv6Address = std::array<std::uint8_t, 16> { 0xFE, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x14 };

    // The PTR data is 9 bytes long: "Studio" takes 7 with its length byte, and a 2-byte pointer
    // stands for the rest of the name. The line still shows the full name, so this also checks
    // that pointers are followed.
    EXPECT_EQ (readReply (*writeServiceAnswer (renderer, { AnswerDestination::group, 0, 0 })),
               (Lines { line ("answer _cmremote._udp.local. PTR Studio._cmremote._udp.local. rclass 0x1 ttl 60 length 9"),
                        line ("additional Studio._cmremote._udp.local. SRV Studio.local. priority 0 weight 0 port 5341 ttl 60"),
                        line ("additional Studio.local. A 192.168.1.20"),
                        line ("additional Studio.local. AAAA fe80::14"),
                        line ("additional Studio._cmremote._udp.local. TXT asdf = 1") }));

    // A legacy querier gets its own ID back, here 7, so the same ID must be given to readReply or
    // the reply would be ignored.
    const auto legacy = readReply (*writeServiceAnswer (renderer, { AnswerDestination::legacyQuerier, 7, 0x8001 }), 7);
    // Ends the test on a wrong count, since legacy[1] must exist for the next check.
    ASSERT_EQ (legacy.size(), 5u) << "the question is skipped";
    EXPECT_EQ (legacy[1], line ("additional Studio._cmremote._udp.local. SRV Studio.local. priority 0 weight 0 port 5341 ttl 10"));
}

TEST (ReplyLines, OnlyTheReplyToTheBrowsesOwnQueryIsPrinted)
{
    // The messages differ only in their ID, so the ID alone decides whether the answer is printed.
    const auto withId = [] (unsigned id) {
        return record (header (id, 0x8400, 0, 1, 0, 0), "a.local", typeA, MessageBytes().hex ("01020304"));
    };

    EXPECT_EQ (readReply (withId (0x4242), 0x4242), Lines { line ("answer a.local. A 1.2.3.4") });
    EXPECT_TRUE (readReply (withId (0x4243), 0x4242).empty()) << "another ID";
    EXPECT_TRUE (readReply (withId (0), 0x4242).empty()) << "an answer to the group";
}

TEST (ReplyLines, OnlyResponsesToStandardQueriesArePrinted)
{
    // The top bit marks a response and the four bits below it hold the opcode: 0x8800 has opcode 1
    // and 0xA800 opcode 5. 0x8000 is accepted although it lacks the authoritative bit 0x0400,
    // which enumeration replies must have.
    const auto withFlags = [] (unsigned flags) {
        return record (header (0, flags, 0, 1, 0, 0), "a.local", typeA, MessageBytes().hex ("01020304"));
    };

    EXPECT_EQ (readReply (withFlags (0x8000)), Lines { line ("answer a.local. A 1.2.3.4") });
    EXPECT_TRUE (readReply (withFlags (0x0000)).empty()) << "a query";
    EXPECT_TRUE (readReply (withFlags (0x8800)).empty()) << "opcode 1";
    EXPECT_TRUE (readReply (withFlags (0xA800)).empty()) << "opcode 5";
}

TEST (ReplyLines, ReceivedNamesAndTextsCannotShapeALine)
{
    // A TXT value and an instance label that read like engine lines, and a name with a line end.
    const std::string forgedAnswer = "1.2.3.4:5353 : additional Evil._cmremote._udp.local. SRV e.local. priority 0 weight 0 port 5341";
    auto message = header (0, 0x8400, 0, 3, 0, 0);
    // 61 is the string's length byte: 97 characters, 2 for "k=" and 95 for the forged text. It
    // must be changed along with that text.
    message = record (message, "t.local", typeTXT, MessageBytes().hex ("61").text ("k=" + forgedAnswer));
    // The owner is written by hand because its first label contains a dot, which name() would take
    // as a separator. 14 is the label's length, 20 characters; the label "a" and the closing zero
    // byte follow.
    message.hex ("14").text ("x : question PTR y.z").hex ("0161 00").u16 (typeA).hex ("0001 00000078 0004 01020304");
    message = record (message, "u.local", typePTR, MessageBytes().hex ("03").text ("a\nb").hex ("00"));

    // Inside received text a dot, space, colon or line feed appears as a backslash and its
    // three-digit decimal code: 046, 032, 058 and 010. In "1\0462" the code ends after 046 and the
    // 2 is the next character. Dots between labels stay plain, so a dot inside a label can be told
    // from a separator.
    EXPECT_EQ (readReply (message),
               (Lines { line ("answer t.local. TXT k = 1\\0462\\0463\\0464\\0585353\\032\\058\\032additional\\032Evil"
                              "\\046_cmremote\\046_udp\\046local\\046\\032SRV\\032e\\046local\\046\\032priority\\0320"
                              "\\032weight\\0320\\032port\\0325341"),
                        line ("answer x\\032\\058\\032question\\032PTR\\032y\\046z.a. A 1.2.3.4"),
                        line ("answer u.local. PTR a\\010b. rclass 0x1 ttl 120 length 5") }));
}

struct RecordCase
{
    const char* description;
    unsigned type;
    MessageBytes data;
    std::string expected;
};

/** Names the case in test names and failure messages. */
void PrintTo (const RecordCase& testCase, std::ostream* stream) { *stream << testCase.description; }

class RecordLine : public ::testing::TestWithParam<RecordCase>
{
};

TEST_P (RecordLine, IsPrintedAsSpecified)
{
    const auto& testCase = GetParam();
    // Class 0x8001 is the Internet class with the cache-flush bit of multicast DNS set. The lines
    // that print a class show it unchanged, as rclass 0x8001.
    const auto message = record (header (0, 0x8400, 0, 1, 0, 0), "host.local", testCase.type, testCase.data, 0x8001);
    EXPECT_EQ (readReply (message), Lines { line (testCase.expected) }) << testCase.description;
}

// Data of the wrong size still gives a line, with zero or empty values. The SRV rows show two
// degrees: 7 bytes are too few, so port, priority and weight all print as 0, while 8 bytes with a
// bad target pointer keep 1, 2 and 5341 (hex 14dd) and lose only the name. An empty name leaves
// two spaces in a row. In the row that points back, c00c leads to the owner, host.local.
INSTANTIATE_TEST_SUITE_P (
    Types,
    RecordLine,
    ::testing::Values (
        // clang-format off
        RecordCase { "A", typeA, MessageBytes().hex ("0a000001"), "answer host.local. A 10.0.0.1" },
        RecordCase { "A of the wrong size", typeA, MessageBytes().hex ("0a0000"), "answer host.local. A 0.0.0.0" },
        RecordCase { "AAAA", typeAAAA, MessageBytes().hex ("20010db8000000000000000000000001"), "answer host.local. AAAA 2001:db8::1" },
        RecordCase { "AAAA of the wrong size", typeAAAA, MessageBytes().hex ("0a000001"), "answer host.local. AAAA ::" },
        RecordCase { "PTR", typePTR, MessageBytes().name ("x._cmremote._udp.local"),
                     "answer host.local. PTR x._cmremote._udp.local. rclass 0x8001 ttl 120 length 24" },
        RecordCase { "PTR shorter than 2 bytes", typePTR, MessageBytes().hex ("00"),
                     "answer host.local. PTR  rclass 0x8001 ttl 120 length 1" },
        RecordCase { "SRV", typeSRV, MessageBytes().hex ("0001 0002 14dd").name ("desk.local"),
                     "answer host.local. SRV desk.local. priority 1 weight 2 port 5341 ttl 120" },
        RecordCase { "SRV with its target pointing back", typeSRV, MessageBytes().hex ("0000 0000 14dd c00c"),
                     "answer host.local. SRV host.local. priority 0 weight 0 port 5341 ttl 120" },
        RecordCase { "SRV shorter than 8 bytes", typeSRV, MessageBytes().hex ("0001 0002 14dd 00"),
                     "answer host.local. SRV  priority 0 weight 0 port 0 ttl 120" },
        RecordCase { "SRV whose target points past the end", typeSRV, MessageBytes().hex ("0001 0002 14dd c3ff"),
                     "answer host.local. SRV  priority 1 weight 2 port 5341 ttl 120" },
        RecordCase { "any other type", 13, MessageBytes().hex ("016101"),
                     "answer host.local. type 13 rclass 0x8001 ttl 120 length 3" }));
// clang-format on

TEST (ReplyLines, SectionWordFollowsTheSection)
{
    // One record is announced for each section, and the records themselves carry no mark of where
    // they belong. The reader has to assign them by these counts, in the order answer, authority,
    // additional.
    auto message = header (0, 0x8400, 0, 1, 1, 1);
    message = record (message, "a.local", typeA, MessageBytes().hex ("01020304"));
    message = record (message, "b.local", typeA, MessageBytes().hex ("01020304"));
    message = record (message, "c.local", typeA, MessageBytes().hex ("01020304"));
    EXPECT_EQ (readReply (message), (Lines { line ("answer a.local. A 1.2.3.4"), line ("authority b.local. A 1.2.3.4"), line ("additional c.local. A 1.2.3.4") }));
}

TEST (TxtAttributes, OnlyNamedAttributesArePrinted)
{
    // Four strings, each after its length byte. "b" has no equals sign and "=c" has no key, so
    // neither is printed; "flag=" has a key with an empty value and prints as the key alone.
    const auto data = MessageBytes().hex ("03").text ("a=1").hex ("01").text ("b").hex ("02").text ("=c").hex ("05").text ("flag=");
    EXPECT_EQ (readReply (record (header (0, 0x8400, 0, 1, 0, 0), "t.local", typeTXT, data)),
               (Lines { line ("answer t.local. TXT a = 1"), line ("answer t.local. TXT flag") }));
}

TEST (TxtAttributes, ScanStopsAtTheFirstUnprintableByte)
{
    // The first string is 6 bytes long: "k=v", the byte 01 and "zz". It is printed up to the 01.
    // The second begins with 01, so nothing is left of it, not even the "a=b" that follows.
    const auto data = MessageBytes().hex ("06").text ("k=v").hex ("01").text ("zz").hex ("04 01").text ("a=b");
    EXPECT_EQ (readReply (record (header (0, 0x8400, 0, 1, 0, 0), "t.local", typeTXT, data)),
               Lines { line ("answer t.local. TXT k = v") });
}

TEST (TxtAttributes, StringReachingPastTheDataEndsTheParse)
{
    // The second string claims 9 bytes; the record holds 4 more, and the next record follows.
    auto message = record (header (0, 0x8400, 0, 2, 0, 0), "t.local", typeTXT,
                           MessageBytes().hex ("03").text ("a=1").hex ("09").text ("b=2"));
    // Still read correctly because the reader moves on by the record's own length of 8 bytes.
    // Going by the string's claim of 9 would take it into this record.
    message = record (message, "u.local", typeA, MessageBytes().hex ("01020304"));
    EXPECT_EQ (readReply (message), (Lines { line ("answer t.local. TXT a = 1"), line ("answer u.local. A 1.2.3.4") }));
}

TEST (TxtAttributes, AtMost128PerRecord)
{
    MessageBytes data;

    // 130 strings of 4 bytes make 520 bytes of valid data, so the limit of 128 is what stops the
    // printing, not the end of the data.
    for (int i = 0; i < 130; ++i)
        data.hex ("03").text ("k=v");

    const auto lines = readReply (record (header (0, 0x8400, 0, 1, 0, 0), "t.local", typeTXT, data));
    EXPECT_EQ (lines.size(), 128u);
}

struct MalformedCase
{
    const char* description;
    std::vector<std::uint8_t> message;
    Lines expected;
};

/** Names the case in test names and failure messages. */
void PrintTo (const MalformedCase& testCase, std::ostream* stream) { *stream << testCase.description; }

class MalformedReply : public ::testing::TestWithParam<MalformedCase>
{
};

TEST_P (MalformedReply, EndsCleanlyKeepingWhatWasPrinted)
{
    const auto& testCase = GetParam();
    // A copied vector is normally allocated at just the message's size, so a memory checker can
    // notice a read past the last byte.
    const std::vector<std::uint8_t> exactCopy (testCase.message);
    EXPECT_EQ (readReply (exactCopy), testCase.expected) << testCase.description;
}

// Announces two answers but contains one. The cases use it as it is or add a damaged second record
// to a copy, and the first record's line must remain.
const MessageBytes oneA = record (header (0, 0x8400, 0, 2, 0, 0), "a.local", typeA, MessageBytes().hex ("01020304"));

// Damage before the first record, such as a cut question or a count of two questions, prints
// nothing. A bad owner name costs only the name: c0ff points to offset 255 of a 28-byte message
// and c00c, standing at offset 12, points to itself, yet the address is printed in both cases.
// Damage in a later record ends the reading there. Counts of 0xFFFF do no more than that, because
// the reader stops where the bytes end.
INSTANTIATE_TEST_SUITE_P (
    Cases,
    MalformedReply,
    ::testing::Values (
        // clang-format off
        MalformedCase { "empty", {}, {} },
        MalformedCase { "header cut short", header (0, 0x8400, 0, 1, 0, 0).get(), {} },
        MalformedCase { "11 bytes", MessageBytes().hex ("0000 8400 0000 0001 0000 00"), {} },
        MalformedCase { "two questions", record (header (0, 0x8400, 2, 1, 0, 0).name ("q").hex ("000c0001").name ("q").hex ("000c0001"),
                                                 "a.local", typeA, MessageBytes().hex ("01020304")), {} },
        MalformedCase { "question name cut", header (0, 0x8400, 1, 1, 0, 0).hex ("05 61"), {} },
        MalformedCase { "question type cut", header (0, 0x8400, 1, 1, 0, 0).name ("q").hex ("000c"), {} },
        MalformedCase { "owner pointing past the end",
                        header (0, 0x8400, 0, 1, 0, 0).hex ("c0ff 0001 0001 00000078 0004 01020304"),
                        { line ("answer  A 1.2.3.4") } },
        MalformedCase { "owner whose pointer loops",
                        header (0, 0x8400, 0, 1, 0, 0).hex ("c00c 0001 0001 00000078 0004 01020304"),
                        { line ("answer  A 1.2.3.4") } },
        MalformedCase { "second record's data past the end", oneA.get(),
                        { line ("answer a.local. A 1.2.3.4") } },
        MalformedCase { "second record's data length past the end",
                        MessageBytes (oneA).name ("b").hex ("0001 0001 00000078 0010 0102").get(),
                        { line ("answer a.local. A 1.2.3.4") } },
        MalformedCase { "second record's fixed fields cut",
                        MessageBytes (oneA).name ("b").hex ("0001 0001 0000").get(),
                        { line ("answer a.local. A 1.2.3.4") } },
        MalformedCase { "second record's name cut", MessageBytes (oneA).hex ("09 6262").get(),
                        { line ("answer a.local. A 1.2.3.4") } },
        MalformedCase { "counts far beyond the records",
                        record (header (0, 0x8400, 0, 0xFFFF, 0xFFFF, 0xFFFF), "a.local", typeA, MessageBytes().hex ("01020304")).get(),
                        { line ("answer a.local. A 1.2.3.4") } }));
// clang-format on

MessageBytes enumerationReplyHeader (unsigned id, unsigned flags, unsigned answers, unsigned additionals)
{
    // The question's name starts at offset 12, so answers can name the enumeration with c00c. 000c
    // is type PTR, and 8001 is the Internet class with its top bit set, which the reader must
    // accept.
    return header (id, flags, 1, answers, 0, additionals).name ("_services._dns-sd._udp.local").hex ("000c 8001");
}

TEST (EnumerationReply, PrintsAnswersNamingTheEnumerationAndTheOtherSections)
{
    auto message = enumerationReplyHeader (0, 0x8400, 2, 1);
    // The fields after the owner are type PTR, class 1, a TTL of 10 seconds and a length of 0x16.
    // These 22 bytes are the labels at 10, 5 and 6 bytes plus the closing zero.
    message.hex ("c00c 000c 0001 0000000a 0016").name ("_cmremote._udp.local");
    // Has a different owner from the question, so it is left out although it is in the answer
    // section. The SRV record after it is printed under its own name, because owners are compared
    // only for answers.
    message = record (message, "other.local", typePTR, MessageBytes().name ("x.local"));
    message = record (message, "s._cmremote._udp.local", typeSRV, MessageBytes().hex ("0000 0000 14dd").name ("s.local"));

    EXPECT_EQ (readEnumeration (message),
               (Lines { line ("answer _services._dns-sd._udp.local. PTR _cmremote._udp.local. rclass 0x1 ttl 10 length 22"),
                        line ("additional s._cmremote._udp.local. SRV s.local. priority 0 weight 0 port 5341 ttl 120") }));
}

TEST (EnumerationReply, IgnoresMessagesThatAreNotEnumerationReplies)
{
    // Adds an answer that the test above shows being printed after a proper header, so an empty
    // result comes from the header or question.
    const auto answer = [] (MessageBytes message) {
        return message.hex ("c00c 000c 0001 0000000a 0016").name ("_cmremote._udp.local").get();
    };

    EXPECT_TRUE (readEnumeration (answer (enumerationReplyHeader (1, 0x8400, 1, 0))).empty()) << "ID";
    EXPECT_TRUE (readEnumeration (answer (enumerationReplyHeader (0, 0x8000, 1, 0))).empty()) << "flags";
    EXPECT_TRUE (readEnumeration (answer (header (0, 0x8400, 1, 1, 0, 0).name ("_cmremote._udp.local").hex ("000c 0001"))).empty())
        << "other question";
    EXPECT_TRUE (readEnumeration (answer (header (0, 0x8400, 1, 1, 0, 0).name ("_services._dns-sd._udp.local").hex ("0021 0001"))).empty())
        << "question type";
    EXPECT_TRUE (readEnumeration (answer (header (0, 0x8400, 1, 1, 0, 0).name ("_services._dns-sd._udp.local").hex ("000c 0003"))).empty())
        << "question class";
}

TEST (EnumerationReply, StopsAtAnAnswerReachingPastTheEnd)
{
    auto message = enumerationReplyHeader (0, 0x8400, 2, 0);
    message.hex ("c00c 000c 0001 0000000a 0016").name ("_cmremote._udp.local");
    // Claims 22 bytes of data but brings 4, so only the first answer is printed.
    message.hex ("c00c 000c 0001 0000000a 0016 05").text ("_cm");
    EXPECT_EQ (readEnumeration (message).size(), 1u);

    // The message ends after two of the TTL's four bytes, before the data length could be read.
    auto cutFields = enumerationReplyHeader (0, 0x8400, 1, 0).hex ("c00c 000c 0001 0000");
    EXPECT_TRUE (readEnumeration (cutFields).empty());
}
} // namespace
