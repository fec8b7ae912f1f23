/*
 * Fixes the text that OscText produces for single arguments, whole messages and clock times. A
 * message reads as its address, a comma with the type letters, then the values separated by
 * spaces.
 */
#include "OscText.h"

#include <gtest/gtest.h>

#include <cctype>

namespace cmachine::standin
{
namespace
{

struct ArgumentCase
{
    const char* what;
    OscArgument argument;
    const char* text;
};

void PrintTo (const ArgumentCase& row, std::ostream* out) { *out << row.what; }

class OscTextWrites : public ::testing::TestWithParam<ArgumentCase>
{};

TEST_P (OscTextWrites, Argument)
{
    EXPECT_EQ (OscText::ofArgument (GetParam().argument), GetParam().text);
}

// Floats get the fewest digits that read back as the same value: 0.1f gives 0.1, while a third
// needs 0.33333334. A whole float keeps its .0, so -12.0 cannot be mistaken for an int. A time tag
// is padded to 16 digits and a colour is written in hex. In strings, quotes and backslashes are
// escaped and a newline becomes \x0a, while a blob shows only its size.
INSTANTIATE_TEST_SUITE_P (Arguments, OscTextWrites, ::testing::Values (
                                                        // clang-format off
    ArgumentCase { "int", OscArgument::int32 (-7), "-7" },
    ArgumentCase { "whole float keeps its point", OscArgument::float32 (-12.0f), "-12.0" },
    ArgumentCase { "float as short as it reads back", OscArgument::float32 (0.1f), "0.1" },
    ArgumentCase { "float that rounds at one digit", OscArgument::float32 (1.5f), "1.5" },
    ArgumentCase { "float needing eight digits", OscArgument::float32 (1.0f / 3.0f), "0.33333334" },
    ArgumentCase { "tiny float", OscArgument::float32 (1.0e-7f), "1e-07" },
    ArgumentCase { "double", OscArgument { 'd', 0.1 }, "0.1" },
    ArgumentCase { "64-bit int", OscArgument { 'h', std::int64_t { -12345678901 } }, "-12345678901" },
    ArgumentCase { "time tag", OscArgument { 't', std::int64_t { 1 } }, "0000000000000001" },
    ArgumentCase { "colour", OscArgument { 'r', std::int32_t { 0x11223344 } }, "11223344" },
    ArgumentCase { "character", OscArgument { 'c', std::int32_t { 'A' } }, "\"A\"" },
    ArgumentCase { "string with quotes and control bytes", OscArgument { 's', std::string ("a\"b\\c\n") }, "\"a\\\"b\\\\c\\x0a\"" },
    ArgumentCase { "blob", OscArgument { 'b', std::vector<std::uint8_t> (12) }, "(12 bytes)" },
    ArgumentCase { "true", OscArgument { 'T', {} }, "true" },
    ArgumentCase { "nil", OscArgument { 'N', {} }, "nil" },
    ArgumentCase { "array start", OscArgument { '[', {} }, "[" }));
// clang-format on

TEST (OscText, MessageShowsAddressTypesAndValues)
{
    const OscMessage message { "/cm/plugin/obj/pos/xyz/1", { OscArgument::float32 (0.25f), OscArgument::float32 (0.5f), OscArgument::int32 (1) } };
    EXPECT_EQ (OscText::ofMessage (message), "/cm/plugin/obj/pos/xyz/1 ,ffi 0.25 0.5 1");
    // Without arguments the comma stays, and no space follows it.
    EXPECT_EQ (OscText::ofMessage ({ "/ping", {} }), "/ping ,");
}

TEST (OscText, ClockTimeHasMilliseconds)
{
    // 1234567 ms is 1234 s and 567 ms, and 1234 s is 20 min 34 s, hence the 34 and the .567
    // expected below.
    const auto time = std::chrono::system_clock::time_point (std::chrono::milliseconds (1234567));
    const auto text = OscText::ofClockTime (time);

    // An assertion that ends the test, since the checks below index into the text and need all 12
    // characters.
    ASSERT_EQ (text.size(), 12u) << text;

    for (const std::size_t position : { 0u, 1u, 3u, 4u, 6u, 7u })
        EXPECT_NE (std::isdigit (static_cast<unsigned char> (text[position])), 0) << text;

    EXPECT_EQ (text[2], ':');
    EXPECT_EQ (text[5], ':');
    EXPECT_EQ (text.substr (8), ".567");
    EXPECT_EQ (text.substr (6, 2), "34"); // time zones move hours and minutes, never seconds
}
} // namespace
} // namespace cmachine::standin
