/*
 * Tests OscCodec in both directions against datagrams built by the oscbytes helpers. One table
 * pairs datagrams with the messages they must decode to, another holds malformed ones that must
 * decode to nothing, and single tests cover the nesting limit, the encoder and the round trip. A
 * decoded packet is a flat list of messages with a flag that tells whether the datagram was a
 * bundle.
 */
#include "OscBytes.h"
#include "OscCodec.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace cmachine::standin
{
namespace
{
using namespace oscbytes;

std::optional<OscPacket> decode (const Bytes& bytes) { return OscCodec::decode (bytes.data(), bytes.size()); }

struct DecodeCase
{
    const char* what;
    Bytes datagram;
    bool isBundle;
    std::vector<OscMessage> messages;
};

// GoogleTest finds this overload through the argument's type and prints the row's description in
// place of the struct's raw bytes.
void PrintTo (const DecodeCase& row, std::ostream* out) { *out << row.what; }

class OscCodecDecodes : public ::testing::TestWithParam<DecodeCase>
{};

TEST_P (OscCodecDecodes, EveryArgumentAndBundle)
{
    const auto packet = decode (GetParam().datagram);
    ASSERT_TRUE (packet.has_value());
    EXPECT_EQ (packet->isBundle, GetParam().isBundle);
    EXPECT_EQ (packet->messages, GetParam().messages);
}

// Five bytes need padding: in the datagram the length word says 5 and three zeros follow, and
// those zeros must not show up in the decoded argument.
const OscArgument blob { 'b', std::vector<std::uint8_t> { 1, 2, 3, 4, 5 } };

INSTANTIATE_TEST_SUITE_P (Datagrams, OscCodecDecodes, ::testing::Values (
                                                          // clang-format off
    DecodeCase { "position", join ({ oscString ("/cm/plugin/obj/pos/xyz/1"), oscString (",fff"), floatWord (0.25f), floatWord (0.5f), floatWord (-1.0f) }),
                 false, { { "/cm/plugin/obj/pos/xyz/1", { OscArgument::float32 (0.25f), OscArgument::float32 (0.5f), OscArgument::float32 (-1.0f) } } } },
    DecodeCase { "negative int", join ({ oscString ("/a"), oscString (",i"), word (0xFFFFFFFE) }),
                 false, { { "/a", { OscArgument::int32 (-2) } } } },
    DecodeCase { "no type tags at all", oscString ("/old"), false, { { "/old", {} } } },
    DecodeCase { "string, blob, 64-bit, double and data-less tags",
                 join ({ oscString ("/x"), oscString (",sbhdTFNI[]"), oscString ("abcd"), word (5), { 1, 2, 3, 4, 5, 0, 0, 0 },
                         word (1), word (2), word (0x3FF00000), word (0) }),
                 false, { { "/x", { { 's', std::string ("abcd") }, blob, { 'h', std::int64_t { 0x100000002 } }, { 'd', 1.0 },
                                    { 'T', {} }, { 'F', {} }, { 'N', {} }, { 'I', {} }, { '[', {} }, { ']', {} } } } } },
    DecodeCase { "bundle of two", bundle ({ join ({ oscString ("/a"), oscString (",i"), word (1) }), join ({ oscString ("/b"), oscString (",") }) }),
                 true, { { "/a", { OscArgument::int32 (1) } }, { "/b", {} } } },
    DecodeCase { "bundle in a bundle, flattened in order",
                 bundle ({ bundle ({ join ({ oscString ("/inner"), oscString (",") }) }), join ({ oscString ("/outer"), oscString (",") }) }),
                 true, { { "/inner", {} }, { "/outer", {} } } },
    DecodeCase { "empty bundle", bundle ({}), true, {} }));
// clang-format on

Bytes nested (int depth)
{
    auto datagram = join ({ oscString ("/deep"), oscString (",") });

    // Each pass wraps the datagram so far in one more bundle, so depth counts the bundles around
    // the single message, and a depth of 0 would leave it bare.
    for (int level = 0; level < depth; ++level)
        datagram = bundle ({ datagram });

    return datagram;
}

struct MalformedCase
{
    const char* what;
    Bytes datagram;
};

void PrintTo (const MalformedCase& row, std::ostream* out) { *out << row.what; }

class OscCodecRefuses : public ::testing::TestWithParam<MalformedCase>
{};

TEST_P (OscCodecRefuses, MalformedDatagram)
{
    EXPECT_FALSE (decode (GetParam().datagram).has_value());
}

// Lengths are wrong in both directions here: the tags ,ii with one word run short, while ,i with
// two words leaves four bytes over. The blob claims 9 bytes with only four behind it. The four
// characters of /abc fill their word exactly, so no terminator fits. The bundle element of size 3
// does have enough bytes after it and is refused for its size alone.
INSTANTIATE_TEST_SUITE_P (Datagrams, OscCodecRefuses, ::testing::Values (
                                                          // clang-format off
    MalformedCase { "empty", {} },
    MalformedCase { "not a multiple of four", { '/', 'a', 0 } },
    MalformedCase { "address without a slash", join ({ oscString ("abc"), oscString (",") }) },
    MalformedCase { "address without its terminator", { '/', 'a', 'b', 'c' } },
    MalformedCase { "type tags without a comma", join ({ oscString ("/a"), oscString ("i"), word (1) }) },
    MalformedCase { "unknown type tag", join ({ oscString ("/a"), oscString (",x"), word (1) }) },
    MalformedCase { "int argument missing", join ({ oscString ("/a"), oscString (",ii"), word (1) }) },
    MalformedCase { "string argument unterminated", join ({ oscString ("/a"), oscString (",s"), { 'a', 'b', 'c', 'd' } }) },
    MalformedCase { "blob longer than the datagram", join ({ oscString ("/a"), oscString (",b"), word (9), word (0) }) },
    MalformedCase { "bytes after the arguments", join ({ oscString ("/a"), oscString (",i"), word (1), word (2) }) },
    MalformedCase { "bundle element of odd size", join ({ oscString ("#bundle"), word (0), word (1), word (3), word (0) }) },
    MalformedCase { "bundle element past the end", join ({ oscString ("#bundle"), word (0), word (1), word (64), oscString ("/a") }) },
    MalformedCase { "bundle without its time tag", oscString ("#bundle") },
    MalformedCase { "bundle holding garbage", bundle ({ word (0) }) },
    MalformedCase { "bundles nested too deep", nested (9) }));
// clang-format on

TEST (OscCodec, AcceptsBundlesNestedAsDeepAsAllowed)
{
    // Eight levels must pass and the nine in the table above must fail, which fixes the limit from
    // both sides.
    const auto packet = decode (nested (8));
    ASSERT_TRUE (packet.has_value());
    ASSERT_EQ (packet->messages.size(), 1u);
    EXPECT_EQ (packet->messages.front().address, "/deep");
}

TEST (OscCodec, EncodesIntsAndFloatsAsOscOneDotZero)
{
    const OscMessage message { "/cm/plugin/obj/space/12", { OscArgument::int32 (-3), OscArgument::float32 (1.5f) } };
    // In two's complement -3 is 0xFFFFFFFD, and the type tags are a padded string of their own, a
    // comma and then a letter per argument.
    EXPECT_EQ (OscCodec::encode (message), join ({ oscString ("/cm/plugin/obj/space/12"), oscString (",if"), word (0xFFFFFFFD), floatWord (1.5f) }));
}

TEST (OscCodec, EncodedMessagesDecodeToThemselves)
{
    const OscMessage message { "/cm/plugin/layer/3/obj/level/7", { OscArgument::float32 (-6.3f) } };
    // A mistake shared by encoder and decoder would cancel out in this round trip; the fixed bytes
    // in the test above would show it.
    const auto bytes = OscCodec::encode (message);
    const auto packet = OscCodec::decode (bytes.data(), bytes.size());
    ASSERT_TRUE (packet.has_value());
    EXPECT_EQ (packet->messages, std::vector<OscMessage> { message });
}

TEST (OscCodec, RefusesToEncodeWhatARendererNeverSends)
{
    // The decoder accepts a string argument, as the table above shows, but the encoder throws on
    // one.
    EXPECT_THROW (OscCodec::encode ({ "/a", { { 's', std::string ("text") } } }), std::invalid_argument);
}
} // namespace
} // namespace cmachine::standin
