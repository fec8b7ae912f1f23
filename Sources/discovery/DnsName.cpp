/*
 * Converts names between dotted text and DNS wire labels, and checks that bytes lie within the
 * message before reading them. Both encoders build on encodeLabels and add their own ending.
 * decodeName and isEnumerationName follow pointers under a step limit, while skipName stops at the
 * first pointer. Decoded labels and escapeText share appendEscaped, so both give the same text
 * form, which unescapeText turns back into bytes.
 */
#include "discovery/DnsName.h"

#include <algorithm>
#include <cctype>

namespace cmachine
{
namespace
{
constexpr std::size_t maxLabelLength = 63;

// A legal name is at most 255 bytes on the wire, so it never needs more than
// this many labels and pointers together; a walk that takes more is looping.
constexpr int maxNameSteps = 255;

// Both top bits set mark a pointer: 0xC0 is one, while 63 (0x3F), the longest label that
// encodeLabels writes, is not.
bool isPointer (std::uint8_t lengthByte) noexcept { return (lengthByte & 0xC0) == 0xC0; }

// Reads two bytes, so the caller must first check that both are there. The mask drops the two
// marker bits: 0xC0 0x0C gives offset 12.
std::size_t pointerTarget (ByteView message, std::size_t offset) noexcept
{
    return static_cast<std::size_t> (message.u16 (offset) & 0x3FFF);
}

// Writes each label as a length byte and its bytes, with no ending: "ab.c" becomes 2 a b 1 c. The
// callers add the ending and check the room for it.
std::optional<EncodedName> encodeLabels (std::string_view text, std::size_t capacity)
{
    EncodedName encoded;

    while (! text.empty())
    {
        const auto dot = text.find ('.');
        const auto label = text.substr (0, dot);
        // The last label has no dot after it; emptying text then ends the loop.
        text = dot == std::string_view::npos ? std::string_view {} : text.substr (dot + 1);

        // An empty label would end the name early, so "a..b" keeps its two real labels.
        if (label.empty())
            continue;

        // The 1 is the length byte. With a capacity of 5, "ab" takes 3 bytes and "c" the other 2,
        // which fits here but leaves encodeName no room for the root label.
        if (label.size() > maxLabelLength || encoded.size() + 1 + label.size() > capacity)
            return std::nullopt;

        encoded.push_back (static_cast<std::uint8_t> (label.size()));
        encoded.insert (encoded.end(), label.begin(), label.end());
    }

    return encoded;
}

// The backslash is not among these, so it is escaped too (as \092), and a backslash in escaped
// text always starts an escape.
bool standsForItself (std::uint8_t byte) noexcept
{
    return (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9') || byte == '-'
        || byte == '_';
}

constexpr std::size_t escapeLength = 4;

/** Appends one byte as escapeText writes it, when the whole of it fits within maxLength. */
bool appendEscaped (std::string& text, std::uint8_t byte, std::size_t maxLength)
{
    if (standsForItself (byte))
    {
        if (text.size() >= maxLength)
            return false;

        text.push_back (static_cast<char> (byte));
        return true;
    }

    // An escape goes in whole or not at all: with 252 characters and a limit of 255, a letter
    // still fits but an escape does not.
    if (text.size() + escapeLength > maxLength)
        return false;

    text.push_back ('\\');
    // Small values keep their leading zeros, because escapedByteAt reads exactly three digits: 7
    // becomes \007.
    text.push_back (static_cast<char> ('0' + byte / 100));
    text.push_back (static_cast<char> ('0' + byte / 10 % 10));
    text.push_back (static_cast<char> ('0' + byte % 10));
    return true;
}

void appendLabel (std::string& text, const std::uint8_t* label, std::size_t length)
{
    for (std::size_t i = 0; i < length; ++i)
        if (! appendEscaped (text, label[i], maxDecodedNameLength))
            return;

    // A label that ends exactly at the limit gets no dot, so the text never grows past it.
    if (text.size() < maxDecodedNameLength)
        text.push_back ('.');
}

bool isDigit (char c) noexcept { return c >= '0' && c <= '9'; }

/** The byte value of the three digits at position, when they are digits and name a byte. */
std::optional<std::uint8_t> escapedByteAt (std::string_view text, std::size_t position)
{
    // The length is checked first, which keeps the three index reads inside the text.
    if (position + 3 > text.size() || ! isDigit (text[position]) || ! isDigit (text[position + 1]) || ! isDigit (text[position + 2]))
        return std::nullopt;

    const auto value = (text[position] - '0') * 100 + (text[position + 1] - '0') * 10 + (text[position + 2] - '0');
    // "032" gives 0 + 30 + 2 = 32, while "256" is too large for a byte and gives nothing.
    return value <= 255 ? std::optional<std::uint8_t> (static_cast<std::uint8_t> (value)) : std::nullopt;
}

// The caller must have checked that label.size() bytes are present at offset.
bool equalsIgnoringCase (ByteView message, std::size_t offset, std::string_view label)
{
    for (std::size_t i = 0; i < label.size(); ++i)
        if (std::tolower (message.u8 (offset + i)) != std::tolower (static_cast<unsigned char> (label[i])))
            return false;

    return true;
}
} // namespace

// Empty text and "." both encode to the root label alone, a single zero byte.
std::optional<EncodedName> encodeName (std::string_view text, std::size_t capacity)
{
    auto encoded = encodeLabels (text, capacity);

    // The labels may have filled the capacity exactly, so the root byte needs its own check.
    if (! encoded || encoded->size() + 1 > capacity)
        return std::nullopt;

    encoded->push_back (0);
    return encoded;
}

std::optional<EncodedName> encodeNameWithPointer (std::string_view text, std::size_t capacity, std::uint16_t offset)
{
    auto encoded = encodeLabels (text, capacity);

    if (! encoded || encoded->size() + 2 > capacity)
        return std::nullopt;

    const auto pointer = writeNamePointer (offset);
    encoded->insert (encoded->end(), pointer.begin(), pointer.end());
    return encoded;
}

std::array<std::uint8_t, 2> writeNamePointer (std::uint16_t offset)
{
    // The mask keeps the offset out of the marker bits: 12 becomes 0xC00C, written as 0xC0 and
    // 0x0C.
    const auto pointer = static_cast<std::uint16_t> (0xC000 | (offset & 0x3FFF));
    return { static_cast<std::uint8_t> (pointer >> 8), static_cast<std::uint8_t> (pointer & 0xFF) };
}

// The root name also gives the empty text, so the result does not tell it apart from a failure.
std::string decodeName (ByteView message, std::size_t offset)
{
    std::string text;

    for (int step = 0; step < maxNameSteps; ++step)
    {
        if (! message.has (offset, 1))
            return {};

        const auto length = message.u8 (offset);

        if (length == 0)
            return text;

        if (isPointer (length))
        {
            if (! message.has (offset, 2))
                return {};

            // The target may lie anywhere, even at this same pointer; only the step limit ends
            // such a loop. The next round checks the new offset before reading it.
            offset = pointerTarget (message, offset);
            continue;
        }

        if (! message.has (offset + 1, length))
            return {};

        appendLabel (text, message.data + offset + 1, length);
        offset += 1 + std::size_t { length };
    }

    return {};
}

std::string escapeText (std::string_view bytes)
{
    std::string text;
    text.reserve (bytes.size());

    // With npos as the limit, nothing is cut. The text can grow to four times the input, beyond
    // what was reserved.
    for (const auto byte : bytes)
        appendEscaped (text, static_cast<std::uint8_t> (byte), std::string::npos);

    return text;
}

std::string unescapeText (std::string_view text)
{
    std::string bytes;
    bytes.reserve (text.size());

    for (std::size_t i = 0; i < text.size(); ++i)
    {
        // A backslash without a valid escape after it is kept as a plain character, so "\03" and
        // "\256" come out unchanged.
        const auto escaped = text[i] == '\\' ? escapedByteAt (text, i + 1) : std::nullopt;

        if (escaped)
        {
            bytes.push_back (static_cast<char> (*escaped));
            // Passes the three digits; the loop's own increment passes the backslash.
            i += 3;
        }
        else
        {
            bytes.push_back (text[i]);
        }
    }

    return bytes;
}

bool sameDnsName (std::string_view a, std::string_view b)
{
    // Folds A to Z by hand, so the locale plays no part and other bytes must match exactly.
    const auto lower = [] (char c) { return c >= 'A' && c <= 'Z' ? static_cast<char> (c - 'A' + 'a') : c; };
    // The sizes are compared first because std::equal reads as many characters from b as a has.
    return a.size() == b.size() && std::equal (a.begin(), a.end(), b.begin(), [&] (char x, char y) { return lower (x) == lower (y); });
}

// Needs no step limit, since the offset only moves forward and must stay within the message.
std::optional<std::size_t> skipName (ByteView message, std::size_t offset)
{
    while (message.has (offset, 1))
    {
        const auto length = message.u8 (offset);

        if (length == 0)
            return offset + 1;

        // A pointer is the last part of a name, so the name ends after its two bytes wherever it
        // leads.
        if (isPointer (length))
            return message.has (offset, 2) ? std::optional<std::size_t> { offset + 2 } : std::nullopt;

        if (! message.has (offset + 1, length))
            return std::nullopt;

        offset += 1 + std::size_t { length };
    }

    return std::nullopt;
}

// Compares label by label in the message, without building the decoded text.
std::optional<std::size_t> isEnumerationName (ByteView message, std::size_t offset)
{
    static constexpr std::array<std::string_view, 4> labels { "_services", "_dns-sd", "_udp", "local" };
    const auto start = offset;
    std::size_t matched = 0;

    for (int step = 0; step < maxNameSteps; ++step)
    {
        if (! message.has (offset, 1))
            return std::nullopt;

        const auto length = message.u8 (offset);

        // Fewer than four labels is no match. The walk may have jumped through a pointer, so the
        // end is found again from start.
        if (length == 0)
            return matched == labels.size() ? skipName (message, start) : std::nullopt;

        if (isPointer (length))
        {
            if (! message.has (offset, 2))
                return std::nullopt;

            offset = pointerTarget (message, offset);
            continue;
        }

        // The order matters: the first test stops a fifth label before labels[matched] is read,
        // and the bounds check comes before the bytes are compared.
        if (matched == labels.size() || length != labels[matched].size() || ! message.has (offset + 1, length)
            || ! equalsIgnoringCase (message, offset + 1, labels[matched]))
            return std::nullopt;

        ++matched;
        offset += 1 + std::size_t { length };
    }

    return std::nullopt;
}
} // namespace cmachine
