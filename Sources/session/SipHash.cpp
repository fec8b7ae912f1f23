/*
 * Hashes a byte string under a 16-byte key into 64 bits, and checks messages that carry such a
 * hash in their last 8 bytes. Key and data are put together byte by byte as little-endian words,
 * so the result does not depend on the host's byte order. Checking hashes all but the tag again
 * and compares the two.
 */
#include "session/SipHash.h"

namespace cmachine
{
namespace
{
constexpr std::uint64_t rotate (std::uint64_t value, int bits) noexcept { return (value << bits) | (value >> (64 - bits)); }

std::uint64_t readLittleEndian (const std::uint8_t* bytes, std::size_t count) noexcept
{
    std::uint64_t value = 0;

    for (std::size_t index = 0; index < count; ++index)
        value |= static_cast<std::uint64_t> (bytes[index]) << (8 * index);

    return value;
}

struct State
{
    std::uint64_t v0, v1, v2, v3;

    void round() noexcept
    {
        v0 += v1;
        v1 = rotate (v1, 13);
        v1 ^= v0;
        v0 = rotate (v0, 32);
        v2 += v3;
        v3 = rotate (v3, 16);
        v3 ^= v2;
        v0 += v3;
        v3 = rotate (v3, 21);
        v3 ^= v0;
        v2 += v1;
        v1 = rotate (v1, 17);
        v1 ^= v2;
        v2 = rotate (v2, 32);
    }

    void absorb (std::uint64_t word) noexcept
    {
        v3 ^= word;
        round();
        round();
        v0 ^= word;
    }
};
} // namespace

std::uint64_t SipHash::of (const Key& key, const std::uint8_t* data, std::size_t size) noexcept
{
    const auto k0 = readLittleEndian (key.data(), 8);
    const auto k1 = readLittleEndian (key.data() + 8, 8);
    State state { k0 ^ 0x736f6d6570736575ull, k1 ^ 0x646f72616e646f6dull, k0 ^ 0x6c7967656e657261ull, k1 ^ 0x7465646279746573ull };

    const auto wholeWords = size / 8;

    for (std::size_t word = 0; word < wholeWords; ++word)
        state.absorb (readLittleEndian (data + 8 * word, 8));

    const auto rest = size % 8;
    // This word is absorbed even when size is a multiple of 8, with no bytes left over. Its top
    // byte holds size modulo 256, the remaining 0 to 7 bytes lie below: 11 bytes make one whole
    // word, then 3 bytes under a top byte of 0x0b.
    state.absorb ((static_cast<std::uint64_t> (size & 0xff) << 56) | readLittleEndian (data + 8 * wholeWords, rest));

    state.v2 ^= 0xff;

    for (int round = 0; round < 4; ++round)
        state.round();

    return state.v0 ^ state.v1 ^ state.v2 ^ state.v3;
}

bool SipHash::endsWithTagOf (const Key& key, const std::uint8_t* data, std::size_t size) noexcept
{
    // Keeps the subtraction below from wrapping. Exactly 8 bytes pass, as the tag of an empty
    // message.
    if (size < tagSize)
        return false;

    const auto signedSize = size - tagSize;
    const auto expected = of (key, data, signedSize);
    std::uint8_t difference = 0;

    for (std::size_t index = 0; index < tagSize; ++index)
        difference = static_cast<std::uint8_t> (difference | (data[signedSize + index] ^ static_cast<std::uint8_t> (expected >> (8 * index))));

    return difference == 0;
}
} // namespace cmachine
