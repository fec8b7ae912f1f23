/*
 * Assembles OSC datagrams for the codec tests from padded strings and big-endian words, which are
 * joined and, for bundles, wrapped with a size before each element. The pieces are plain byte
 * vectors, so a test can also put them together wrongly on purpose.
 */
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

namespace cmachine::standin::oscbytes
{
/** Builds OSC datagrams byte by byte, independently of the codec under test. */
using Bytes = std::vector<std::uint8_t>;

inline Bytes oscString (const std::string& text)
{
    Bytes bytes (text.begin(), text.end());
    // Adding 4 before rounding down to a multiple of four leaves room for at least one terminating
    // zero: 3 characters take 4 bytes, but 4 characters take 8.
    bytes.resize ((text.size() + 4) & ~static_cast<std::size_t> (3), 0);
    return bytes;
}

inline Bytes word (std::uint32_t value)
{
    return { static_cast<std::uint8_t> (value >> 24), static_cast<std::uint8_t> (value >> 16),
             static_cast<std::uint8_t> (value >> 8), static_cast<std::uint8_t> (value) };
}

inline Bytes floatWord (float value)
{
    std::uint32_t bits = 0;
    std::memcpy (&bits, &value, sizeof (bits));
    return word (bits);
}

inline Bytes join (std::initializer_list<Bytes> parts)
{
    Bytes result;

    for (const auto& part : parts)
        result.insert (result.end(), part.begin(), part.end());

    return result;
}

/** A bundle with a zero time tag around the given elements. */
inline Bytes bundle (std::initializer_list<Bytes> elements)
{
    auto result = join ({ oscString ("#bundle"), word (0), word (1) });

    for (const auto& element : elements)
        result = join ({ result, word (static_cast<std::uint32_t> (element.size())), element });

    return result;
}
} // namespace cmachine::standin::oscbytes
