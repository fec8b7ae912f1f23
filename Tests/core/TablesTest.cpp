/*
 * Checks how a number is read from the start of a text, and holds the object parameter table
 * against the host's list. The cases run in loops, with the text or entry printed on failure to
 * tell which one broke. Looking up an unknown entry gives an empty descriptor, not an error, so
 * the tests examine its fields.
 */
#include "core/HostParameterList.h"
#include "core/LeadingInteger.h"
#include "core/ObjectParameterTable.h"

#include <gtest/gtest.h>

#include <limits>

using namespace cmachine;

TEST (LeadingInteger, ReadsBlanksSignAndDigitsUpToTheFirstOtherCharacter)
{
    struct Case
    {
        const char* text;
        int value;
    };
    // Reading stops at the first character that does not fit, so "- 4" has no digit after its sign
    // and gives 0. Numbers beyond int stop at its limits instead of wrapping.
    const Case cases[] {
        // clang-format off
        { "42", 42 }, { "  7abc", 7 }, { "\t-3", -3 }, { "+15", 15 }, { "x12", 0 }, { "", 0 }, { "-", 0 },
        { "12.9", 12 }, { "007", 7 }, { "- 4", 0 },
        { "99999999999999999999", std::numeric_limits<int>::max() },
        { "-99999999999999999999", std::numeric_limits<int>::min() },
        { "2147483647", std::numeric_limits<int>::max() }, { "-2147483648", std::numeric_limits<int>::min() },
        // clang-format on
    };

    for (const auto& c : cases)
        EXPECT_EQ (readLeadingInteger (c.text), c.value) << '"' << c.text << '"';
}

TEST (ObjectParameterTable, RowsAreFoundByEntryNumberAndGapsAreEmpty)
{
    const auto spread = getParameterDescriptor (15);
    EXPECT_EQ (spread.name, "spread");
    EXPECT_FLOAT_EQ (spread.range.interval, 0.01f);
    EXPECT_EQ (spread.changeCode, 21);

    const auto ball = getParameterDescriptor (28);
    EXPECT_EQ (ball.id, "ball");
    EXPECT_FALSE (ball.flag);

    const auto space = getParameterDescriptor (13);
    EXPECT_EQ (space.choices, juce::StringArray ({ "none", "space1", "space2", "space3", "space4" }));

    // 17 to 20 are gaps between rows; -1, 29 and 1000 lie outside them. The empty range is 0 to 1,
    // not 0 to 0.
    for (const auto entry : { 17, 18, 19, 20, -1, 29, 1000 })
    {
        const auto empty = getParameterDescriptor (entry);
        EXPECT_TRUE (empty.name.isEmpty() && empty.id.isEmpty() && empty.group.isEmpty()) << entry;
        EXPECT_EQ (empty.type, 0);
        EXPECT_FALSE (empty.flag);
        EXPECT_FLOAT_EQ (empty.range.start, 0.0f);
        EXPECT_FLOAT_EQ (empty.range.end, 1.0f);
        EXPECT_FLOAT_EQ (empty.range.interval, 0.0f);
        EXPECT_EQ (empty.changeCode, 0);
    }
}

TEST (ObjectParameterTable, ObjectRowsNameTheHostParameterWithTheSameIndex)
{
    // The table and the host list differ in steps and some names on purpose,
    // but a row must describe the host parameter of its index.
    for (int entry = 0; entry <= 16; ++entry)
    {
        const auto row = getParameterDescriptor (entry);
        const auto& host = getHostParameterInfo (entry);
        // Entry 16 is the last before the gap. Only the id, the code and the ends of the range
        // must agree.
        EXPECT_EQ (row.id, juce::String (host.id)) << entry;
        EXPECT_EQ (row.changeCode, host.changeCode) << entry;
        EXPECT_FLOAT_EQ (row.range.start, host.start) << entry;
        EXPECT_FLOAT_EQ (row.range.end, host.end) << entry;
    }
}
