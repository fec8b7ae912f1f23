/*
 * Checks the text form in which a SessionAnnouncement travels as TXT strings. The first test
 * writes a session out, compares the exact strings and reads them back to an equal session. The
 * table then gives fromTxt varied or damaged strings, split into attributes by attributesOf, and
 * expects either a complete session or none.
 */
#include "discovery/SessionAnnouncement.h"

#include "SessionSamples.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using namespace cmachine;
using cmachine::testing::driving;

namespace
{
using Attributes = std::vector<SessionAnnouncement::Attribute>;

/** The attributes a browse reads from the strings. */
Attributes attributesOf (const std::vector<std::string>& strings)
{
    Attributes attributes;

    for (const auto& text : strings)
    {
        const auto equals = text.find ('=');
        // Splits at the first equals sign. Without one, substr up to npos takes the whole text as
        // the key and the value is nullopt, which is not the same as the empty value that "rev="
        // gives.
        attributes.emplace_back (text.substr (0, equals), equals == std::string::npos ? std::nullopt : std::optional (text.substr (equals + 1)));
    }

    return attributes;
}

// 32 hexadecimal digits stand for 128 object numbers, four to a digit.
const std::string noObjects (32, '0');

TEST (SessionAnnouncement, TravelsInThreeShortTxtStringsAndReadsBackAsItWas)
{
    // The revision is the largest that 32 bits hold. The objects lie at the edges of digits and
    // halves: the lowest bit of a digit is its first object, so 1 and 2 give 3, 7 gives 4 in the
    // second digit, 64 gives 8 in the sixteenth, and 65 gives 1 in the next.
    const auto session = driving (4294967295u, { 1, 2, 7, 64, 65, 128 });
    const auto strings = session.toTxtStrings();
    EXPECT_EQ (strings, (std::vector<std::string> { "txtvers=1", "rev=4294967295", "drive=3400000000000008"
                                                                                   "1000000000000008" }));

    for (const auto& text : strings)
        EXPECT_LE (text.size(), 38u) << "RFC 6763 asks for short strings, a key of at most 9 characters";

    EXPECT_EQ (SessionAnnouncement::fromTxt (attributesOf (strings)), session);
    EXPECT_EQ (session.highestDriven(), 128);
    // Object numbers start at 1, so 0 can mean that nothing is driven.
    EXPECT_EQ (SessionAnnouncement().highestDriven(), 0);
    EXPECT_FALSE (session.drives (0));
    EXPECT_FALSE (session.drives (129));
}

struct ReadCase
{
    const char* description;
    Attributes attributes;
    // nullopt means the strings were refused as a whole; there is no partly filled session.
    std::optional<SessionAnnouncement> expected;
};

/** Names the case in test names and failure messages. */
void PrintTo (const ReadCase& testCase, std::ostream* stream) { *stream << testCase.description; }

class SessionTxt : public ::testing::TestWithParam<ReadCase>
{
};

TEST_P (SessionTxt, IsReadAsRfc6763AsksOrNotAtAll)
{
    EXPECT_EQ (SessionAnnouncement::fromTxt (GetParam().attributes), GetParam().expected);
}

// In the second row F gives objects 1 to 4, and the final a, binary 1010, gives 126 and 128 out of
// 125 to 128. Only the first string of a key is looked at: a later "drive=1" does no harm despite
// its length, but a first "rev" without a value is not rescued by the "rev=3" after it. 4294967296
// is one more than 32 bits can hold.
INSTANTIATE_TEST_SUITE_P (
    Cases,
    SessionTxt,
    ::testing::Values (
        // clang-format off
        ReadCase { "beside other strings, keys in any case", attributesOf ({ "asdf=1", "TXTVERS=1", "Rev=7", "x", "DRIVE=1" + std::string (31, '0') }),
                   driving (7, { 1 }) },
        ReadCase { "hexadecimal digits in either case", attributesOf ({ "txtvers=1", "rev=1", "drive=F" + std::string (30, '0') + "a" }),
                   driving (1, { 1, 2, 3, 4, 126, 128 }) },
        ReadCase { "only the first of a key counts", attributesOf ({ "txtvers=1", "rev=2", "rev=3", "drive=" + noObjects, "drive=1" }),
                   driving (2, {}) },
        ReadCase { "the first of a key without a value", attributesOf ({ "txtvers=1", "rev", "rev=3", "drive=" + noObjects }), std::nullopt },
        ReadCase { "no version", attributesOf ({ "rev=1", "drive=" + noObjects }), std::nullopt },
        ReadCase { "another version", attributesOf ({ "txtvers=2", "rev=1", "drive=" + noObjects }), std::nullopt },
        ReadCase { "a revision beyond 32 bits", attributesOf ({ "txtvers=1", "rev=4294967296", "drive=" + noObjects }), std::nullopt },
        ReadCase { "a revision with a sign", attributesOf ({ "txtvers=1", "rev=+1", "drive=" + noObjects }), std::nullopt },
        ReadCase { "a revision with leading zeros", attributesOf ({ "txtvers=1", "rev=01", "drive=" + noObjects }), std::nullopt },
        ReadCase { "objects one digit short", attributesOf ({ "txtvers=1", "rev=1", "drive=" + std::string (31, '0') }), std::nullopt },
        ReadCase { "objects one digit long", attributesOf ({ "txtvers=1", "rev=1", "drive=" + std::string (33, '0') }), std::nullopt },
        ReadCase { "objects with another character", attributesOf ({ "txtvers=1", "rev=1", "drive=g" + std::string (31, '0') }), std::nullopt },
        ReadCase { "no objects", attributesOf ({ "txtvers=1", "rev=1" }), std::nullopt }));
// clang-format on
} // namespace
