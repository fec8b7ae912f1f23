/*
 * Checks how an address is read from and written to the bytes of a saved state, through two tables
 * of cases. The first feeds raw bytes to SavedAddress::read and compares the text and the reported
 * size separately, because a refused text can still have a size. The second compares the bytes
 * from SavedAddress::write, as hexadecimal text, and the verdict of canHold on the same string.
 * Together they hold one rule: a string that could not be read back is written as an empty
 * address.
 */
#include "core/SavedAddress.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

using namespace cmachine;

namespace
{
using Bytes = std::vector<std::uint8_t>;

Bytes withZero (Bytes bytes)
{
    bytes.push_back (0);
    return bytes;
}

// Parentheses pick the constructor that takes a count and a value; braces would ask for a list of
// two bytes.
Bytes repeated (std::size_t count, std::uint8_t byte)
{
    return Bytes (count, byte);
}

juce::String written (const juce::String& address)
{
    // Group size 0 leaves no spaces between the hexadecimal digits, so the result compares
    // directly with the text in the cases.
    juce::MemoryOutputStream output;
    SavedAddress::write (output, address);
    return juce::String::toHexString (output.getData(), static_cast<int> (output.getDataSize()), 0);
}
} // namespace

TEST (SavedAddress, ReadsOnlyTerminatedShortestFormTextOfAHostNamesLength)
{
    struct Case
    {
        const char* what;
        Bytes field;
        const char* address; ///< UTF-8
        // Counts the bytes up to and including the first zero byte, even where the text is
        // refused, so that a reader can step over the field. Without a zero byte there is no size.
        std::optional<std::size_t> size;
    };

    // For the overlong '2', four plain bytes, the pair 0xc0 0xb2 and the zero byte make a size of
    // 7, while the address comes back empty.
    const Case cases[] {
        // clang-format off
        { "an address",                  withZero ({ '1', '0', '.', '0', '.', '0', '.', '2' }),    "10.0.0.2", 9 },
        { "bytes after the zero",        { 'a', 0, 'b', 'c' },                                     "a",        2 },
        { "empty",                       { 0, 'x' },                                               "",         1 },
        { "no zero byte",                { '1', '0', '.', '7', '7' },                              "",         std::nullopt },
        { "nothing",                     {},                                                       "",         std::nullopt },
        { "the longest host name",       withZero (repeated (253, 'h')),                           nullptr,    254 },
        { "longer than any host name",   withZero (repeated (254, 'h')),                           "",         255 },
        { "two, three and four bytes",   withZero ({ 0xc3, 0xbc, 0xe2, 0x82, 0xac, 0xf0, 0x9d, 0x84, 0x9e }), "\xc3\xbc\xe2\x82\xac\xf0\x9d\x84\x9e", 10 },
        { "the highest scalar value",    withZero ({ 0xf4, 0x8f, 0xbf, 0xbf }),                    "\xf4\x8f\xbf\xbf", 5 },
        { "overlong '2' in two bytes",   withZero ({ '1', '2', '7', '.', 0xc0, 0xb2 }),            "",         7 },
        { "overlong in three bytes",     withZero ({ 0xe0, 0x80, 0xb2 }),                          "",         4 },
        { "overlong in four bytes",      withZero ({ 0xf0, 0x80, 0x80, 0xb2 }),                    "",         5 },
        { "overlong '/' (C1)",           withZero ({ 0xc1, 0xaf }),                                "",         3 },
        { "a surrogate",                 withZero ({ 0xed, 0xa0, 0x80 }),                          "",         4 },
        { "beyond U+10FFFF",             withZero ({ 0xf4, 0x90, 0x80, 0x80 }),                    "",         5 },
        { "a lead byte of no sequence",  withZero ({ 'a', 0xf8, 0x88, 0x80, 0x80, 0x80 }),         "",         7 },
        { "a lone continuation byte",    withZero ({ 'a', 0x80 }),                                 "",         3 },
        { "a sequence cut by the zero",  withZero ({ 'a', 0xe2, 0x82 }),                           "",         4 },
        { "a sequence cut by the end",   { 'a', 0xe2, 0x82 },                                      "",         std::nullopt },
        // clang-format on
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto field = SavedAddress::read (c.field.data(), c.field.size());
        // A null address in a case stands for 253 times 'h', the one text too long to spell out in
        // the table.
        const auto expected = c.address != nullptr ? juce::String::fromUTF8 (c.address) : juce::String::repeatedString ("h", 253);
        EXPECT_EQ (field.address, expected);
        EXPECT_EQ (field.size, c.size);
    }
}

TEST (SavedAddress, WritesOnlyWhatItWouldReadBack)
{
    struct Case
    {
        const char* what;
        juce::String address;
        bool held;
        const char* bytes; ///< hexadecimal, the zero byte included
    };

    const auto overlong = [] {
        // The array has no zero at its end, so its size has to be passed along.
        const char text[] { '1', '2', '7', '.', '0', '.', '0', '.', '\xc0', '\xb2' };
        return juce::String::fromUTF8 (text, static_cast<int> (sizeof (text)));
    };

    const Case cases[] {
        // clang-format off
        { "an address",                 "10.0.0.2",                                true,  "31302e302e302e3200" },
        { "empty",                      {},                                        true,  "00" },
        { "non-ASCII",                  juce::String::fromUTF8 ("raum-\xc3\xbc"),  true,  "7261756d2dc3bc00" },
        { "overlong bytes in a string", overlong(),                                false, "00" },
        { "longer than any host name",  juce::String::repeatedString ("h", 254),   false, "00" },
        // clang-format on
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // An empty string and a refused one both give "00"; only canHold tells them apart.
        EXPECT_EQ (written (c.address), c.bytes);
        EXPECT_EQ (SavedAddress::canHold (c.address), c.held);
    }

    const auto longest = juce::String::repeatedString ("h", 253);
    EXPECT_TRUE (SavedAddress::canHold (longest));
    // 253 characters and the zero byte are 254 bytes, each written as two hexadecimal digits: 508
    // characters.
    EXPECT_EQ (written (longest).length(), 2 * 254);
}
