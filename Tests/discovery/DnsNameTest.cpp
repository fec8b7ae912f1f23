/*
 * Checks the code that turns dotted names into DNS wire format and back, mostly by comparing it
 * with bytes laid out by hand through MessageBytes. Encoding takes a capacity and yields an empty
 * optional when the name does not fit. Decoding takes a whole message and an offset, because a
 * compression pointer leads to another place in the same message, and yields an empty string for
 * broken input. Escaping sits between the two: decoded labels carry every unusual byte as a
 * backslash and three decimal digits, which unescapeText() turns back.
 */
#include "MessageBytes.h"

#include "discovery/DnsName.h"

#include <gtest/gtest.h>

#include <cctype>

using namespace cmachine;

namespace
{
// The wire form is a length byte before each label and a zero at the end: 10 + 5 + 6 + 1 = 22
// bytes. The capacity tests below count from this size.
const std::vector<std::uint8_t> remoteTypeLabels = MessageBytes().name ("_cmremote._udp.local");

TEST (EncodeName, TrailingDotMakesNoDifference)
{
    EXPECT_EQ (encodeName ("_cmremote._udp.local.", 256), remoteTypeLabels);
    EXPECT_EQ (encodeName ("_cmremote._udp.local", 256), remoteTypeLabels);
}

TEST (EncodeName, FailsWhenLabelsOrTerminatorDoNotFit)
{
    // The capacity may be used up to the last byte: 22 is enough, while 21 leaves no room for the
    // closing zero. With 5, not even the first label fits, as it needs 10.
    EXPECT_TRUE (encodeName ("_cmremote._udp.local.", remoteTypeLabels.size()).has_value());
    EXPECT_FALSE (encodeName ("_cmremote._udp.local.", remoteTypeLabels.size() - 1).has_value());
    EXPECT_FALSE (encodeName ("_cmremote._udp.local.", 5).has_value());
}

TEST (EncodeName, RejectsLabelsLongerThan63Bytes)
{
    // A length byte has its two top bits set when it starts a pointer, which leaves six bits for a
    // label's length, so 63 is the largest. A 64th byte must fail the whole name, not shorten it.
    EXPECT_TRUE (encodeName (std::string (63, 'a') + ".local.", 256).has_value());
    EXPECT_FALSE (encodeName (std::string (64, 'a') + ".local.", 256).has_value());
}

TEST (EncodeName, EmptyLabelsDoNotEndTheNameEarly)
{
    // An empty label written as it stands would be a zero byte, which readers take for the end of
    // the name, so "b" would be lost. It is skipped instead.
    EXPECT_EQ (encodeName ("a..b", 16), MessageBytes().name ("a.b").get());
}

TEST (EncodeName, WithPointerEndsInThePointer)
{
    // The second argument is the capacity, the third the offset pointed to. "studio" takes 7 bytes
    // and the pointer 2, with no closing zero, so 9 are needed and a capacity of 8 fails. Offset
    // 12 becomes 0xC000 | 12, high byte first.
    EXPECT_EQ (encodeNameWithPointer ("studio", 16, 12), MessageBytes().labels ("studio").hex ("c00c").get());
    EXPECT_FALSE (encodeNameWithPointer ("studio", 8, 12).has_value());
    EXPECT_EQ (writeNamePointer (0x1B), (std::array<std::uint8_t, 2> { 0xC0, 0x1B }));
}

struct DecodeCase
{
    const char* description;
    std::vector<std::uint8_t> message;
    // Where decoding starts in the message; it may lie at or past the end.
    std::size_t offset;
    // Escaped text with a dot after each label. Empty stands for a broken name and for the root
    // name alike, so callers cannot tell these apart by the result.
    std::string expected;
};

/** Names the case in test names and failure messages. */
void PrintTo (const DecodeCase& testCase, std::ostream* stream) { *stream << testCase.description; }

class DecodeName : public ::testing::TestWithParam<DecodeCase>
{
};

// Runs once for each case below. Besides giving the expected text, decoding has to return at all:
// pointer loops must not keep it going.
TEST_P (DecodeName, EndsCleanly)
{
    const auto& testCase = GetParam();
    // A copy of exactly the message's size, so that a read past it is caught by the sanitizers.
    const std::vector<std::uint8_t> message (testCase.message);
    EXPECT_EQ (decodeName (ByteView (message), testCase.offset), testCase.expected) << testCase.description;
}

// Offsets follow from the bytes before them: "_udp.local" takes 5 + 6 + 1 = 12, so "studio" starts
// at 12 and its pointer leads back to 0. An escape has exactly three digits, so "\0101" is a line
// feed followed by the digit 1. In the case shaped like an engine line, 0x1d and 0x23 are the
// label lengths 29 and 35; its colons, spaces and inner dots must come out escaped, or a host
// could forge a log line through its name.
INSTANTIATE_TEST_SUITE_P (
    Cases,
    DecodeName,
    ::testing::Values (
        // clang-format off
        DecodeCase { "plain labels", MessageBytes().name ("_cmremote._udp.local"), 0, "_cmremote._udp.local." },
        DecodeCase { "pointer to an earlier name",
                     MessageBytes().name ("_udp.local").labels ("studio").hex ("c000"), 12, "studio._udp.local." },
        DecodeCase { "pointer to itself", MessageBytes().hex ("c000"), 0, "" },
        DecodeCase { "two pointers to each other", MessageBytes().hex ("c002 c000"), 0, "" },
        DecodeCase { "labels then a pointer back to them", MessageBytes().labels ("a").hex ("c000"), 0, "" },
        DecodeCase { "pointer past the end", MessageBytes().labels ("a").hex ("c0ff"), 0, "" },
        DecodeCase { "pointer cut after its first byte", MessageBytes().labels ("a").hex ("c0"), 0, "" },
        DecodeCase { "label longer than the rest", MessageBytes().hex ("05").text ("abc"), 0, "" },
        DecodeCase { "no terminating zero", MessageBytes().labels ("abc"), 0, "" },
        DecodeCase { "offset at the end", MessageBytes().name ("a"), 3, "" },
        DecodeCase { "offset past the end", MessageBytes().name ("a"), 40, "" },
        DecodeCase { "root name", MessageBytes().hex ("00"), 0, "" },
        DecodeCase { "letters, digits, '-' and '_' stand for themselves",
                     MessageBytes().name ("My-Desk_2.local"), 0, "My-Desk_2.local." },
        DecodeCase { "space, and a dot inside a label", MessageBytes().labels ("My Desk").hex ("03").text ("a.b").hex ("00"), 0,
                     "My\\032Desk.a\\046b." },
        DecodeCase { "line end, NUL and backslash", MessageBytes().hex ("04 0a 00 5c 78 00"), 0, "\\010\\000\\092x." },
        DecodeCase { "UTF-8", MessageBytes().hex ("05 43 61 66 c3 a9 00"), 0, "Caf\\195\\169." },
        DecodeCase { "labels shaped like an engine line",
                     MessageBytes().hex ("1d").text ("a\n1.2.3.4:5353 : additional X")
                         .hex ("23").text ("_cmremote._udp.local. SRV t. port 9").hex ("00"), 0,
                     "a\\0101\\0462\\0463\\0464\\0585353\\032\\058\\032additional\\032X."
                     "_cmremote\\046_udp\\046local\\046\\032SRV\\032t\\046\\032port\\0329." }));
// clang-format on

TEST (DecodeName, CutsLongNamesTo255Characters)
{
    MessageBytes message;

    // Each label decodes to 63 letters and a dot, 320 characters in all. Three labels fill 192,
    // and the 63 letters of the fourth reach 255 exactly, so the text ends in "d" without its dot.
    for (int i = 0; i < 5; ++i)
        message.labels (std::string (63, static_cast<char> ('a' + i)));

    const auto decoded = decodeName (message.hex ("00").get(), 0);
    ASSERT_EQ (decoded.size(), maxDecodedNameLength);
    EXPECT_EQ (decoded.substr (0, 64), std::string (63, 'a') + ".");
    EXPECT_EQ (decoded.substr (252), "ddd");
}

TEST (DecodeName, CutsEscapedNamesBeforeAnEscapeThatDoesNotFit)
{
    MessageBytes message;

    // Each space becomes four characters, so the first label takes 63 * 4 + 1 = 253. Another
    // escape would end at 257, and half an escape could not be turned back, so the text stops
    // short of the limit.
    for (int i = 0; i < 5; ++i)
        message.labels (std::string (63, ' '));

    const auto decoded = decodeName (message.hex ("00").get(), 0);
    EXPECT_EQ (decoded.size(), 253u) << "63 escapes of 4 characters and a dot; the next escape does not fit";
    EXPECT_EQ (decoded.substr (248), "\\032.");
}

TEST (EscapedText, UnescapesToTheBytesItWasMadeOf)
{
    // Holds each byte value once, NUL included, so the round trip covers the whole range.
    std::string every;

    for (int byte = 0; byte < 256; ++byte)
        every.push_back (static_cast<char> (byte));

    const auto text = escapeText (every);
    EXPECT_EQ (unescapeText (text), every);

    // The escaped text may hold no dot, space, colon or line end, since these separate the parts
    // of names and engine lines. The cast is needed because isalnum() is undefined for negative
    // char values.
    for (const auto c : text)
        EXPECT_TRUE (std::isalnum (static_cast<unsigned char> (c)) || c == '-' || c == '_' || c == '\\') << "'" << c << "'";
}

TEST (EscapedText, LeavesOtherBackslashesAsTheyAre)
{
    // Only a backslash with three decimal digits up to 255 counts as an escape. One digit is too
    // few, 256 does not fit a byte and "x41" is not decimal, so these stay; "\065" becomes "A".
    EXPECT_EQ (unescapeText ("a\\9"), "a\\9");
    EXPECT_EQ (unescapeText ("a\\256b"), "a\\256b");
    EXPECT_EQ (unescapeText ("\\x41\\065"), "\\x41A");
}

TEST (DecodeName, LongPointerChainWithinTheLimitStillDecodes)
{
    // Ten pointers in a row, each to the next, then a name: legal, if odd.
    MessageBytes message;

    // The pointer at offset 2 * (i - 1) leads to 2 * i, so the tenth, at 18, leads to 20, where
    // the name starts. A guard against loops must still allow this many jumps.
    for (unsigned i = 1; i <= 10; ++i)
        message.u16 (0xC000 | (2 * i));

    EXPECT_EQ (decodeName (message.name ("end").get(), 0), "end.");
}

TEST (SkipName, StopsAfterLabelsOrTheFirstPointer)
{
    // "a.b" fills bytes 0 to 4, the label "c" 5 and 6, its pointer 7 and 8. The result is the
    // offset just after the name in place: a pointer ends it and is not followed.
    const std::vector<std::uint8_t> message = MessageBytes().name ("a.b").labels ("c").hex ("c000 ff");
    EXPECT_EQ (skipName (message, 0), 5u);
    EXPECT_EQ (skipName (message, 5), 9u);
    EXPECT_FALSE (skipName (message, 9).has_value()) << "0xff starts a pointer cut short";
    EXPECT_FALSE (skipName (MessageBytes().hex ("03 61 62").get(), 0).has_value());
    EXPECT_FALSE (skipName (MessageBytes().labels ("abc").get(), 0).has_value());
}

TEST (IsEnumerationName, IgnoresCaseAndFollowsPointers)
{
    const std::vector<std::uint8_t> upper = MessageBytes().name ("_SERVICES._DNS-SD._UDP.LOCAL");
    EXPECT_EQ (isEnumerationName (upper, 0), upper.size());

    // The name starts at 12 and ends with its pointer, at the end of the message. The result must
    // be that place, not the end of the part the pointer led to.
    const std::vector<std::uint8_t> compressed = MessageBytes().name ("_udp.local").labels ("_services._dns-sd").hex ("c000");
    EXPECT_EQ (isEnumerationName (compressed, 12), compressed.size());
}

TEST (IsEnumerationName, RejectsOtherAndBrokenNames)
{
    // The whole name has to match: one label more or one label less is a different name, even
    // though the rest agrees.
    EXPECT_FALSE (isEnumerationName (MessageBytes().name ("_services._dns-sd._udp.local.extra").get(), 0));
    EXPECT_FALSE (isEnumerationName (MessageBytes().name ("_services._dns-sd._udp").get(), 0));
    EXPECT_FALSE (isEnumerationName (MessageBytes().name ("_cmplugin._udp.local").get(), 0));
    EXPECT_FALSE (isEnumerationName (MessageBytes().labels ("_services").hex ("c000").get(), 0)) << "loop";
    EXPECT_FALSE (isEnumerationName (MessageBytes().labels ("_services._dns-sd._udp.local").get(), 0)) << "cut short";
}
} // namespace
