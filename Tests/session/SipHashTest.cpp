/*
 * Checks SipHash::of against known tags, and endsWithTagOf on a message that carries its own tag
 * in its last eight bytes. Both tests build their input from the same two helpers, a key and a
 * message whose bytes count up from zero.
 */
#include "session/SipHash.h"

#include <gtest/gtest.h>

#include <vector>

using namespace cmachine;

namespace
{
SipHash::Key referenceKey()
{
    SipHash::Key key {};

    for (std::size_t index = 0; index < key.size(); ++index)
        key[index] = static_cast<std::uint8_t> (index);

    return key;
}

// The cast would wrap from 255 to 0, but the longest message here has 63 bytes.
std::vector<std::uint8_t> countingBytes (std::size_t count)
{
    std::vector<std::uint8_t> bytes (count);

    for (std::size_t index = 0; index < count; ++index)
        bytes[index] = static_cast<std::uint8_t> (index);

    return bytes;
}
} // namespace

TEST (SipHash, MatchesTheReferenceVectors)
{
    // The authors' vectors: key 00..0f, message 00..(n-1); lengths around
    // each end of an eight-byte word.
    const struct
    {
        std::size_t length;
        std::uint64_t tag;
    } vectors[] = { { 0, 0x726fdb47dd0e0e31ull }, { 1, 0x74f839c593dc67fdull }, { 7, 0xab0200f58b01d137ull }, { 8, 0x93f5f5799a932462ull }, { 15, 0xa129ca6149be45e5ull }, { 63, 0x958a324ceb064572ull } };

    for (const auto& vector : vectors)
    {
        const auto message = countingBytes (vector.length);
        EXPECT_EQ (SipHash::of (referenceKey(), message.data(), message.size()), vector.tag) << vector.length << " bytes";
    }
}

TEST (SipHash, ATagChecksOnlyUnderItsKeyAndOverItsBytes)
{
    auto signedBytes = countingBytes (20);
    const auto tag = SipHash::of (referenceKey(), signedBytes.data(), signedBytes.size());

    // The tag goes on with its lowest byte first, the order endsWithTagOf reads it in; 20 bytes of
    // message become 28.
    for (int index = 0; index < 8; ++index)
        signedBytes.push_back (static_cast<std::uint8_t> (tag >> (8 * index)));

    EXPECT_TRUE (SipHash::endsWithTagOf (referenceKey(), signedBytes.data(), signedBytes.size()));

    auto otherKey = referenceKey();
    // A single flipped bit in the last key byte must be enough to refuse the tag.
    otherKey[15] ^= 1;
    EXPECT_FALSE (SipHash::endsWithTagOf (otherKey, signedBytes.data(), signedBytes.size()));

    signedBytes[3] ^= 0x80;
    EXPECT_FALSE (SipHash::endsWithTagOf (referenceKey(), signedBytes.data(), signedBytes.size())) << "a byte changed";
    // Puts the byte back, so that the last check can fail only by its length.
    signedBytes[3] ^= 0x80;

    EXPECT_FALSE (SipHash::endsWithTagOf (referenceKey(), signedBytes.data(), 7)) << "shorter than a tag";
}
