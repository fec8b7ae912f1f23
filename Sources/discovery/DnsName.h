#pragma once

#include "discovery/ByteView.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cmachine
{
using EncodedName = std::vector<std::uint8_t>;

/** The longest decoded name text; longer names are cut. */
constexpr std::size_t maxDecodedNameLength = 255;

/** Writes a dotted name as DNS labels ending in the root label.

    A trailing dot adds nothing. Fails when the labels and the terminator do
    not fit in capacity bytes, or when a label is longer than 63 bytes (its
    length byte would read as a compression pointer). */
std::optional<EncodedName> encodeName (std::string_view text, std::size_t capacity);

/** As encodeName, but the name continues with a compression pointer to offset
    instead of ending in the root label. */
std::optional<EncodedName> encodeNameWithPointer (std::string_view text, std::size_t capacity, std::uint16_t offset);

/** The two bytes of a compression pointer to offset (below 0x4000). */
std::array<std::uint8_t, 2> writeNamePointer (std::uint16_t offset);

/** Reads the name at offset, following compression pointers, as dotted text
    with a trailing dot, its label bytes written as escapeText writes them. A
    name that reaches past the message, or whose pointers loop, gives the
    empty text. */
std::string decodeName (ByteView message, std::size_t offset);

/** Received bytes as line text: letters, digits, '-' and '_' stand for
    themselves, every other byte is written as a backslash and its value in
    three decimal digits, as DNS master files write it ("My Desk" becomes
    "My\032Desk"). So nothing that arrived from the network can end a line,
    separate its fields or look like any text the engine writes itself. */
std::string escapeText (std::string_view bytes);

/** The bytes that escapeText wrote as text; any other text stays as it is. */
std::string unescapeText (std::string_view text);

/** Whether two names, or two labels, are the same DNS name: they compare
    without regard to the case of ASCII letters. */
bool sameDnsName (std::string_view a, std::string_view b);

/** The offset after the name at offset without following pointers, or
    nothing when the name reaches past the message. */
std::optional<std::size_t> skipName (ByteView message, std::size_t offset);

/** When the name at offset is "_services._dns-sd._udp.local." in any letter
    case, the offset after it; otherwise nothing. */
std::optional<std::size_t> isEnumerationName (ByteView message, std::size_t offset);
} // namespace cmachine
