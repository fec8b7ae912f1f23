/*
 * Converts between datagram bytes and OSC messages. Decoding wraps the bytes in a Reader, and
 * readPacket chooses between a single message and a bundle; readElements calls it again for each
 * bundle element. Every reading step reports failure through an empty optional or false, and one
 * failure rejects the whole datagram. Encoding appends the address, the type tags and then the
 * arguments, each filling a multiple of four bytes.
 */
#include "OscCodec.h"

#include <cstring>
#include <stdexcept>

namespace cmachine::standin
{
namespace
{
// A bundle inside a bundle inside ...: deeper nesting is refused rather than
// followed, so that a crafted datagram cannot exhaust the stack.
constexpr int maxBundleDepth = 8;
constexpr char bundleTag[] = "#bundle";

// Rounds up to a multiple of four: 5 gives 8, and 8 stays 8. For strings the terminator must be
// counted in the length first.
std::size_t padded (std::size_t length) { return (length + 3) & ~static_cast<std::size_t> (3); }

/** Reads big-endian words and padded strings without passing the end. */
class Reader
{
public:
    // The bytes are borrowed and must outlive the reader. A copy has its own position, which lets
    // callers look ahead and go back. The position never exceeds size, so remaining() cannot wrap
    // around.
    Reader (const std::uint8_t* dataToRead, std::size_t sizeToRead) : data (dataToRead), size (sizeToRead) {}

    bool atEnd() const { return position == size; }
    std::size_t remaining() const { return size - position; }

    std::optional<std::uint32_t> word()
    {
        if (remaining() < 4)
            return std::nullopt;

        const auto* bytes = data + position;
        position += 4;
        return static_cast<std::uint32_t> (bytes[0]) << 24 | static_cast<std::uint32_t> (bytes[1]) << 16
            | static_cast<std::uint32_t> (bytes[2]) << 8 | static_cast<std::uint32_t> (bytes[3]);
    }

    std::optional<std::uint64_t> doubleWord()
    {
        // When only the first half is there, the position has already moved past it; callers give
        // up on the packet then.
        const auto high = word();
        const auto low = high ? word() : std::nullopt;

        if (! low)
            return std::nullopt;

        return static_cast<std::uint64_t> (*high) << 32 | *low;
    }

    /** A zero-terminated string padded to four bytes. */
    std::optional<std::string> string()
    {
        // An empty datagram may come without any buffer at all.
        if (remaining() == 0)
            return std::nullopt;

        const auto* start = data + position;
        const auto* terminator = static_cast<const std::uint8_t*> (std::memchr (start, 0, remaining()));

        if (terminator == nullptr)
            return std::nullopt;

        const auto length = static_cast<std::size_t> (terminator - start);

        // The padding must lie inside the data too. "abc" takes 4 bytes with its terminator,
        // "abcd" takes 8.
        if (padded (length + 1) > remaining())
            return std::nullopt;

        position += padded (length + 1);
        return std::string (reinterpret_cast<const char*> (start), length);
    }

    std::optional<std::vector<std::uint8_t>> blob()
    {
        const auto length = word();

        // The length comes from the sender, so it is checked against the bytes left before
        // anything is allocated or copied.
        if (! length || padded (*length) > remaining())
            return std::nullopt;

        std::vector<std::uint8_t> bytes (data + position, data + position + *length);
        position += padded (*length);
        return bytes;
    }

    /** The next count bytes as a reader of their own. */
    std::optional<Reader> section (std::size_t count)
    {
        if (count > remaining())
            return std::nullopt;

        Reader inner (data + position, count);
        position += count;
        return inner;
    }

private:
    const std::uint8_t* data;
    std::size_t size;
    std::size_t position = 0;
};

// Copies the bits through memcpy, because reading an object through a pointer to an unrelated type
// is undefined behaviour. The sizes must match at compile time.
template <typename Target, typename Source>
Target reinterpretBits (Source bits)
{
    static_assert (sizeof (Target) == sizeof (Source));
    Target value;
    std::memcpy (&value, &bits, sizeof (value));
    return value;
}

/** Stores the bits read as a value of Target; false when nothing was read. */
template <typename Target, typename Bits>
bool storeBits (OscArgument::Value& value, const std::optional<Bits>& bits)
{
    if (! bits)
        return false;

    value.emplace<Target> (reinterpretBits<Target> (*bits));
    return true;
}

/** Stores a string or blob read; false when nothing was read. */
template <typename Target>
bool storeRead (OscArgument::Value& value, std::optional<Target> read)
{
    if (! read)
        return false;

    value.emplace<Target> (std::move (*read));
    return true;
}

/** Reads the argument's value in place; false when the bytes do not hold one
    of its type. */
bool readValue (char type, Reader& reader, OscArgument::Value& value)
{
    // Tags without data succeed and leave the value as monostate. An unknown tag fails, since its
    // size is unknown and the arguments after it could not be located.
    switch (type)
    {
        case 'i':
        case 'c':
        case 'r':
        case 'm': return storeBits<std::int32_t> (value, reader.word());
        case 'f': return storeBits<float> (value, reader.word());
        case 'h':
        case 't': return storeBits<std::int64_t> (value, reader.doubleWord());
        case 'd': return storeBits<double> (value, reader.doubleWord());
        case 's':
        case 'S': return storeRead (value, reader.string());
        case 'b': return storeRead (value, reader.blob());
        case 'T':
        case 'F':
        case 'N':
        case 'I':
        case '[':
        case ']': return true;
        default: return false;
    }
}

// The message must fill the reader exactly: missing argument bytes and leftover bytes both reject
// it.
std::optional<OscMessage> readMessage (Reader reader)
{
    OscMessage message;
    auto address = reader.string();

    if (! address || address->empty() || address->front() != '/')
        return std::nullopt;

    message.address = std::move (*address);

    // Senders older than OSC 1.0 leave out the type tags of a message
    // without arguments.
    if (reader.atEnd())
        return message;

    const auto tags = reader.string();

    if (! tags || tags->empty() || tags->front() != ',')
        return std::nullopt;

    for (const auto type : tags->substr (1))
    {
        // The argument is appended first so that its value can be read in place; on failure the
        // whole message is discarded.
        message.arguments.push_back ({ type, {} });

        if (! readValue (type, reader, message.arguments.back().value))
            return std::nullopt;
    }

    if (! reader.atEnd())
        return std::nullopt;

    return message;
}

// Declared ahead because readPacket and readElements call each other.
bool readElements (Reader reader, int depth, std::vector<OscMessage>& messages);

bool readPacket (Reader reader, int depth, OscPacket& packet)
{
    // Reading the head moves the reader on, so this copy keeps the beginning for readMessage when
    // the head is not the bundle tag.
    const auto start = reader;
    const auto head = reader.string();

    if (head && *head == bundleTag)
    {
        packet.isBundle = true;
        // The order matters: doubleWord() steps over the bundle's time tag, which is not kept, and
        // leaves the reader at the first element. The outermost bundle has depth 0, so eight
        // nested levels pass and a ninth is refused. A bundle without elements is valid and yields
        // no messages.
        return depth < maxBundleDepth && reader.doubleWord() && readElements (reader, depth + 1, packet.messages);
    }

    auto message = readMessage (start);

    if (! message)
        return false;

    packet.messages.push_back (std::move (*message));
    return true;
}

bool readElements (Reader reader, int depth, std::vector<OscMessage>& messages)
{
    while (! reader.atEnd())
    {
        const auto length = reader.word();

        // An element of length 0 passes this check but fails in readPacket, which finds no address
        // in it.
        if (! length || *length % 4 != 0)
            return false;

        const auto element = reader.section (*length);
        OscPacket inner;

        if (! element || ! readPacket (*element, depth, inner))
            return false;

        // Only the messages are taken over, which flattens an inner bundle in order.
        messages.insert (messages.end(), inner.messages.begin(), inner.messages.end());
    }

    return true;
}

void appendWord (std::vector<std::uint8_t>& bytes, std::uint32_t word)
{
    for (const int shift : { 24, 16, 8, 0 })
        bytes.push_back (static_cast<std::uint8_t> (word >> shift));
}

void appendString (std::vector<std::uint8_t>& bytes, const std::string& text)
{
    bytes.insert (bytes.end(), text.begin(), text.end());
    // Adds at least one zero as terminator: text of 3 characters gets 1, text of 4 gets 4.
    bytes.resize (bytes.size() + padded (text.size() + 1) - text.size(), 0);
}

// The tag and the type held must agree, so an argument tagged 'i' that holds a float throws as
// well.
std::uint32_t encodedBits (const OscArgument& argument)
{
    if (argument.type == 'i' && std::holds_alternative<std::int32_t> (argument.value))
        return reinterpretBits<std::uint32_t> (std::get<std::int32_t> (argument.value));

    if (argument.type == 'f' && std::holds_alternative<float> (argument.value))
        return reinterpretBits<std::uint32_t> (std::get<float> (argument.value));

    throw std::invalid_argument (std::string ("cannot encode an OSC argument of type ") + argument.type);
}
} // namespace

std::optional<OscPacket> OscCodec::decode (const std::uint8_t* data, std::size_t size)
{
    OscPacket packet;

    // OSC packets are a multiple of four bytes long. Size 0 passes this test, but reading the
    // first string then fails.
    if (size % 4 != 0 || ! readPacket (Reader (data, size), 0, packet))
        return std::nullopt;

    return packet;
}

std::vector<std::uint8_t> OscCodec::encode (const OscMessage& message)
{
    std::vector<std::uint8_t> bytes;
    appendString (bytes, message.address);
    // The comma is written even without arguments, so the receiver always finds a type tag string.
    appendString (bytes, "," + message.typeTags());

    for (const auto& argument : message.arguments)
        appendWord (bytes, encodedBits (argument));

    return bytes;
}
} // namespace cmachine::standin
