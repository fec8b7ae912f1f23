/*
 * Checks how an OSC datagram is taken apart in stages. OscPacketReader::split finds the messages
 * inside bundles that may nest, OscDatagramReader::readMessage decodes one message in a chosen
 * dialect, and AdmAddressSpace::read takes the decoded message. The helpers build datagrams as
 * plain bytes, so that a case can damage one at an exact place, and a split's outcome becomes a
 * short text that a table row can state. The last test runs the three stages in a row and counts
 * allocations.
 */
#include "AllocationCounter.h"
#include "RendererPeer.h"

#include "link/AdmAddressSpace.h"
#include "link/OscDatagramReader.h"
#include "link/OscPacketReader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace cmachine;
using namespace cmachine::testing;

namespace
{
using Bytes = std::vector<std::uint8_t>;

Bytes bytesOf (const juce::MemoryBlock& block)
{
    const auto* data = static_cast<const std::uint8_t*> (block.getData());
    // Two pointers in the braces choose the vector's range constructor, as a pointer does not
    // convert to a byte for an element list.
    return { data, data + block.getSize() };
}

/** "/n" with one int: the messages of the cases tell themselves apart by n. */
Bytes message (int n)
{
    return bytesOf (RendererPeer::encode ("/" + juce::String (n), ",i", { static_cast<std::uint32_t> (n) }));
}

// OSC writes numbers with the highest byte first, whatever the machine's own order: 0x3fe00000 is
// appended as 3f, e0, 00, 00.
void appendWord (Bytes& bytes, std::uint32_t word)
{
    for (const auto shift : { 24, 16, 8, 0 })
        bytes.push_back (static_cast<std::uint8_t> (word >> shift));
}

/** A bundle of the elements, each with its size; the time tag says "now". */
Bytes bundle (const std::vector<Bytes>& elements)
{
    Bytes bytes { '#', 'b', 'u', 'n', 'd', 'l', 'e', 0 };
    appendWord (bytes, 0);
    appendWord (bytes, 1);

    for (const auto& element : elements)
    {
        appendWord (bytes, static_cast<std::uint32_t> (element.size()));
        bytes.insert (bytes.end(), element.begin(), element.end());
    }

    return bytes;
}

// Wraps from the inside out. Each level adds 16 bytes of header and 4 of size, so a message of 12
// bytes nested twice takes 52. A depth of 0 gives the inner bytes unchanged.
Bytes nested (int depth, const Bytes& inner)
{
    auto bytes = inner;

    for (int level = 0; level < depth; ++level)
        bytes = bundle ({ bytes });

    return bytes;
}

// The size words inside stay as they were, so the last element claims more than is left. The count
// must not exceed the length, or the unsigned subtraction wraps round.
Bytes withBytesCut (Bytes bytes, std::size_t count)
{
    bytes.resize (bytes.size() - count);
    return bytes;
}

// Raises the size word that starts at the given offset through its lowest byte alone. That byte
// must be 251 or less, since nothing carries into the next one; here 12 becomes 16.
Bytes withSizeRaised (Bytes bytes, std::size_t at)
{
    bytes[at + 3] = static_cast<std::uint8_t> (bytes[at + 3] + 4);
    return bytes;
}

/** The n of each message taken, in order, and "+k" for k messages beyond the limit. */
std::string describe (const OscPacketReader::Messages& messages)
{
    std::string text;

    for (int index = 0; index < messages.count; ++index)
    {
        const auto& span = messages.spans[static_cast<std::size_t> (index)];
        // A message that split let through but that cannot be decoded shows as "bad" and does not
        // end the list. Taking arguments[0] relies on an int coming first, as message() writes it.
        const auto read = OscDatagramReader::readMessage (span.data, span.size, OscDatagramReader::Dialect::osc10);
        text += (text.empty() ? "" : " ") + (read ? std::to_string (read->arguments[0].intValue) : std::string ("bad"));
    }

    if (messages.beyondLimit > 0)
        text += " +" + std::to_string (messages.beyondLimit);

    return text;
}

std::vector<Bytes> manyMessages (int count)
{
    std::vector<Bytes> elements;

    for (int n = 1; n <= count; ++n)
        elements.push_back (message (n));

    return elements;
}

// One datagram, what split must return for it and what describe must then make of the messages. A
// refused datagram expects an empty text, as none of its messages may be left over.
struct SplitCase
{
    const char* what;
    Bytes datagram;
    bool wellFormed;
    std::string messages;
};
} // namespace

TEST (OscPacketReader, TakesMessagesOutOfBundlesInTheirOrder)
{
    const auto bundleOfThree = bundle ({ message (1), message (2), message (3) });
    const auto limit = OscPacketReader::mostMessages;
    const auto firstTwo = bundle ({ message (1), message (2) });

    // With messages of 12 bytes, the second size word of firstTwo is at 16 + 4 + 12 = 32; raised
    // to 16, it reaches 4 bytes past the end of the 48-byte datagram. The malformed message starts
    // with '/' but is 3 bytes long: split accepts it and leaves the refusal to readMessage,
    // whereas the element that starts with 'x' breaks the whole datagram.
    const SplitCase cases[] {
        // clang-format off
        { "a message alone",              message (7),                                              true,  "7" },
        { "a bundle of three",            bundleOfThree,                                            true,  "1 2 3" },
        { "bundles within a bundle",      bundle ({ message (1), bundle ({ message (2), bundle ({ message (3) }) }), message (4) }),
                                                                                                    true,  "1 2 3 4" },
        { "nested as deep as allowed",    nested (OscPacketReader::deepestBundle, message (5)),     true,  "5" },
        { "an empty bundle",              bundle ({}),                                              true,  "" },
        { "a malformed message is kept for its reader",
                                          bundle ({ message (1), { '/', 'x', 0 } }),                true,  "1 bad" },
        { "messages beyond the limit are counted",
                                          bundle (manyMessages (limit + 3)),                        true,  [] { std::string all; for (int n = 1; n <= OscPacketReader::mostMessages; ++n) all += (n > 1 ? " " : "") + std::to_string (n); return all + " +3"; }() },

        // The whole datagram goes: nothing of a broken bundle applies.
        { "nested too deep",              nested (OscPacketReader::deepestBundle + 1, message (5)), false, "" },
        { "an element beyond the end",    withSizeRaised (firstTwo, 16 + 4 + message (1).size()),   false, "" },
        { "an element cut short",         withBytesCut (bundleOfThree, 2),                          false, "" },
        { "an element of no kind",        bundle ({ message (1), { 'x', 0, 0, 0 } }),               false, "" },
        { "an empty element",             bundle ({ message (1), {} }),                             false, "" },
        { "a bundle without its time tag", { '#', 'b', 'u', 'n', 'd', 'l', 'e', 0, 0, 0, 0, 1 },   false, "" },
        { "a misspelt bundle",            [] { auto b = bundle ({ message (1) }); b[1] = 'B'; return b; }(), false, "" },
        { "nothing",                      {},                                                       false, "" },
        { "not OSC",                      { 'h', 'e', 'l', 'l', 'o', 0, 0, 0 },                     false, "" },
        // clang-format on
    };

    // One object serves all the cases, so split must also clear what the case before left: the
    // first refused datagram follows the case that fills the list beyond its limit.
    OscPacketReader::Messages messages;

    for (const auto& c : cases)
    {
        EXPECT_EQ (OscPacketReader::split (c.datagram.data(), c.datagram.size(), messages), c.wellFormed) << c.what;
        EXPECT_EQ (describe (messages), c.messages) << c.what;
    }
}

TEST (OscDatagramReader, ReadsEveryOscTypeForAdmOscAndOnlyJucesForTheRenderer)
{
    using Type = OscDatagramReader::Argument::Type;
    using Dialect = OscDatagramReader::Dialect;

    struct Case
    {
        const char* what;
        juce::MemoryBlock datagram;
        bool readByRenderer;
        bool readByOsc10;
    };

    // 0.5 as a double, 7 as a 64-bit int.
    const std::vector<std::uint32_t> double05 { 0x3fe00000u, 0u };
    const Case cases[] {
        // clang-format off
        { "ints and floats",        RendererPeer::encode ("/a", ",if", { 1u, 0x3f000000u }),    true,  true },
        { "a double",               RendererPeer::encode ("/a", ",d", double05),                false, true },
        { "a 64-bit int and a time tag", RendererPeer::encode ("/a", ",ht", { 0u, 7u, 0u, 1u }), false, true },
        { "true, false, nil, infinity and an array", RendererPeer::encode ("/a", ",TFNI[i]", { 3u }), false, true },
        { "a character and a MIDI message", RendererPeer::encode ("/a", ",cm", { 65u, 0x90403f00u }), false, true },
        { "an unknown tag",         RendererPeer::encode ("/a", ",x", { 1u }),                  false, false },
        { "a double cut short",     RendererPeer::encode ("/a", ",d", { 0x3fe00000u }),         false, false },
        // clang-format on
    };

    for (const auto& c : cases)
    {
        const auto* data = static_cast<const std::uint8_t*> (c.datagram.getData());
        EXPECT_EQ (OscDatagramReader::readMessage (data, c.datagram.getSize(), Dialect::renderer).has_value(), c.readByRenderer) << c.what;
        EXPECT_EQ (OscDatagramReader::readMessage (data, c.datagram.getSize(), Dialect::osc10).has_value(), c.readByOsc10) << c.what;
    }

    // The string "a" fills one word with its zeros, so the double starts at the second word. A
    // wrong step over the string would shift the double's bytes and change its value.
    const auto withDouble = RendererPeer::encode ("/a", ",sd", { 0x61000000u, 0x3fe00000u, 0u });
    const auto read = OscDatagramReader::readMessage (static_cast<const std::uint8_t*> (withDouble.getData()), withDouble.getSize(), Dialect::osc10);
    ASSERT_TRUE (read.has_value());
    EXPECT_EQ (read->arguments[0].type, Type::string);
    EXPECT_EQ (read->arguments[1].type, Type::float64);
    EXPECT_EQ (read->arguments[1].doubleValue, 0.5);
}

// The ADM-OSC inbox's thread reads every datagram this way; a flood must not
// reach the allocator.
TEST (OscPacketReader, ReadingABundleOfPatternsAsAdmOscAllocatesNothing)
{
    const auto starGain = bytesOf (RendererPeer::encode ("/adm/obj/*/gain", ",f", { 0x3f000000u }));
    const auto listQuery = bytesOf (RendererPeer::encode ("/adm/obj/[1-9]/xyz", ",", {}));
    const auto datagram = bundle ({ starGain, bundle ({ listQuery, starGain }) });
    OscPacketReader::Messages messages;
    AdmAddressSpace::Report report;
    MatchingBudget budget;
    int taken = 0;

    // Made after the datagram, whose vectors allocate, so that the count covers just the
    // splitting, decoding and address reading in the loop.
    const AllocationCounter allocations;

    for (int round = 0; round < 100; ++round)
    {
        ASSERT_TRUE (OscPacketReader::split (datagram.data(), datagram.size(), messages));

        for (int index = 0; index < messages.count; ++index)
        {
            const auto& span = messages.spans[static_cast<std::size_t> (index)];
            const auto message = OscDatagramReader::readMessage (span.data, span.size, OscDatagramReader::Dialect::osc10);
            taken += message && AdmAddressSpace::read (*message, report, budget) == AdmAddressSpace::Verdict::taken ? 1 : 0;
        }
    }

    EXPECT_EQ (allocations.getCount(), 0u);
    // Three messages in each of 100 rounds. Without this check, a reader that refused them all
    // could pass for one that allocates nothing.
    EXPECT_EQ (taken, 300);
}
