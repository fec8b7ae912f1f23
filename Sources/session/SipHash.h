#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace cmachine
{
/** SipHash-2-4, the keyed hash of Aumasson and Bernstein: a 64-bit tag of a
    short message under a 128-bit key. The processes of one computer's session
    sign everything they send each other with it, under the key that only
    processes of this user can read (SessionDirectory), so that no other
    program can make one of them apply anything. */
class SipHash
{
public:
    using Key = std::array<std::uint8_t, 16>;

    static std::uint64_t of (const Key& key, const std::uint8_t* data, std::size_t size) noexcept;

    /** Whether the tag that ends the bytes (8 bytes, little-endian) is theirs
        under the key; compares every byte, whatever differs first. */
    static bool endsWithTagOf (const Key& key, const std::uint8_t* data, std::size_t size) noexcept;

    static constexpr std::size_t tagSize = 8;
};
} // namespace cmachine
