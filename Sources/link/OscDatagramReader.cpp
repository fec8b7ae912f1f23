#include "link/OscDatagramReader.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace cmachine
{

namespace
{
constexpr std::size_t wordSize = 4;

/** A read position in a datagram; every read checks what is left first. */
class Cursor
{
public:
    Cursor (const std::uint8_t* bytes, std::size_t length) noexcept : data (bytes), size (length) {}

    std::size_t remaining() const noexcept { return size - position; }
    const std::uint8_t* here() const noexcept { return data + position; }
    bool isAtEnd() const noexcept { return position == size; }

    std::optional<std::uint32_t> readWord() noexcept
    {
        if (remaining() < wordSize)
            return std::nullopt;

        const auto* bytes = data + position;
        position += wordSize;
        return (std::uint32_t { bytes[0] } << 24) | (std::uint32_t { bytes[1] } << 16)
            | (std::uint32_t { bytes[2] } << 8) | std::uint32_t { bytes[3] };
    }

    /** A zero-terminated string followed by zeros up to a multiple of four. */
    std::optional<std::string_view> readString() noexcept
    {
        if (remaining() < wordSize)
            return std::nullopt;

        const auto* start = data + position;
        const auto* terminator = static_cast<const std::uint8_t*> (std::memchr (start, 0, remaining()));

        if (terminator == nullptr)
            return std::nullopt;

        const auto length = static_cast<std::size_t> (terminator - start);
        position += length + 1;

        if (! skipPadding (length + 1))
            return std::nullopt;

        return std::string_view (reinterpret_cast<const char*> (start), length);
    }

    /** A blob read as JUCE reads one: its size word, then as many of those
        bytes as there are (all that is left for a negative size), then the
        padding of what was read. */
    bool skipBlob() noexcept
    {
        const auto sizeWord = readWord();

        if (! sizeWord)
            return false;

        const auto declared = static_cast<std::int32_t> (*sizeWord);
        // JUCE asks for (size + 3) % 4 bytes, in wrapping int arithmetic.
        const auto asked = static_cast<std::int32_t> (*sizeWord + 3u) % 4;

        if (static_cast<std::int64_t> (remaining()) < asked)
            return false;

        const auto taken = declared < 0 ? remaining() : std::min (remaining(), static_cast<std::size_t> (declared));
        position += taken;
        return skipPadding (taken);
    }

    std::optional<std::uint8_t> readByte() noexcept
    {
        if (isAtEnd())
            return std::nullopt;

        return data[position++];
    }

    /** The zeros that follow a field of the given length up to a multiple of four. */
    bool skipPadding (std::size_t fieldLength) noexcept
    {
        for (auto count = (wordSize - fieldLength % wordSize) % wordSize; count > 0; --count)
        {
            const auto byte = readByte();

            if (! byte || *byte != 0)
                return false;
        }

        return true;
    }

private:
    const std::uint8_t* data;
    std::size_t size;
    std::size_t position = 0;
};

// JUCE's address pattern: '/' separates parts, which hold printable ASCII
// other than the space and '#'.
bool isValidAddress (std::string_view address) noexcept
{
    return ! address.empty() && address.front() == '/'
        && std::all_of (address.begin(), address.end(), [] (char c) { return c > ' ' && c <= '~' && c != '#'; });
}

// JUCE's address pattern keeps its text without trailing slashes.
std::string_view withoutTrailingSlashes (std::string_view address) noexcept
{
    while (! address.empty() && address.back() == '/')
        address.remove_suffix (1);

    return address;
}

bool isKnownType (std::uint8_t tag, OscDatagramReader::Dialect dialect) noexcept
{
    constexpr std::string_view juceTags = "ifsbr";
    // OSC 1.0's required and optional types, the array brackets included.
    constexpr std::string_view osc10Tags = "ifsbhtdScrmTFNI[]";
    const auto known = dialect == OscDatagramReader::Dialect::renderer ? juceTags : osc10Tags;
    return tag != 0 && known.find (static_cast<char> (tag)) != std::string_view::npos;
}

/** The type tags after their ','. */
std::optional<std::string_view> readTypeTags (Cursor& cursor, OscDatagramReader::Dialect dialect) noexcept
{
    if (cursor.remaining() < wordSize || cursor.readByte() != std::uint8_t { ',' })
        return std::nullopt;

    const auto* first = cursor.here();
    std::size_t count = 0;

    for (;;)
    {
        const auto tag = cursor.readByte();

        if (! tag)
            return std::nullopt;

        if (*tag == 0)
            break;

        if (! isKnownType (*tag, dialect))
            return std::nullopt;

        ++count;
    }

    if (! cursor.skipPadding (count + 2))
        return std::nullopt;

    return std::string_view (reinterpret_cast<const char*> (first), count);
}

OscDatagramReader::Argument* keptArgument (OscDatagramReader::Message& message, int index) noexcept
{
    if (index >= OscDatagramReader::Message::keptArguments)
        return nullptr;

    return &message.arguments[static_cast<std::size_t> (index)];
}

/** A 32-bit argument: an int and a float are kept, a colour or a MIDI message is skipped. */
bool readWordArgument (Cursor& cursor, char tag, OscDatagramReader::Argument* argument) noexcept
{
    using Type = OscDatagramReader::Argument::Type;
    const auto word = cursor.readWord();

    if (! word || argument == nullptr)
        return word.has_value();

    if (tag == 'i')
    {
        argument->type = Type::int32;
        argument->intValue = static_cast<std::int32_t> (*word);
    }
    else if (tag == 'f')
    {
        argument->type = Type::float32;
        std::memcpy (&argument->floatValue, &*word, sizeof (argument->floatValue));
    }

    return true;
}

/** A 64-bit argument: a double is kept, a 64-bit int or a time tag is skipped. */
bool readDoubleWordArgument (Cursor& cursor, char tag, OscDatagramReader::Argument* argument) noexcept
{
    const auto high = cursor.readWord();
    const auto low = high ? cursor.readWord() : std::nullopt;

    if (! low || argument == nullptr || tag != 'd')
        return low.has_value();

    const auto bits = (std::uint64_t { *high } << 32) | *low;
    argument->type = OscDatagramReader::Argument::Type::float64;
    std::memcpy (&argument->doubleValue, &bits, sizeof (argument->doubleValue));
    return true;
}

bool readArgument (Cursor& cursor, char tag, OscDatagramReader::Message& message, int index) noexcept
{
    auto* argument = keptArgument (message, index);

    switch (tag)
    {
        case 'i':
        case 'f':
        case 'r':
        case 'c':
        case 'm': return readWordArgument (cursor, tag, argument);
        case 'h':
        case 't':
        case 'd': return readDoubleWordArgument (cursor, tag, argument);
        case 's':
        case 'S':
            if (argument != nullptr)
                argument->type = OscDatagramReader::Argument::Type::string;

            return cursor.readString().has_value();
        case 'b': return cursor.skipBlob();
        default: return true; // true, false, nil, infinitum and the array brackets carry no bytes
    }
}
} // namespace

std::optional<OscDatagramReader::Message> OscDatagramReader::readMessage (const std::uint8_t* data, std::size_t size, Dialect dialect) noexcept
{
    // JUCE's receiver ignores datagrams this short. Bundles are taken apart
    // before (OscPacketReader) where they are read at all.
    if (size < wordSize || data[0] != '/')
        return std::nullopt;

    Cursor cursor (data, size);
    const auto address = cursor.readString();

    if (! address || ! isValidAddress (*address))
        return std::nullopt;

    const auto tags = readTypeTags (cursor, dialect);

    if (! tags)
        return std::nullopt;

    Message message;
    message.address = withoutTrailingSlashes (*address);
    message.argumentCount = static_cast<int> (tags->size());

    for (std::size_t index = 0; index < tags->size(); ++index)
        if (! readArgument (cursor, (*tags)[index], message, static_cast<int> (index)))
            return std::nullopt;

    if (! cursor.isAtEnd())
        return std::nullopt;

    return message;
}

std::optional<IncomingReport> OscDatagramReader::read (const std::uint8_t* data, std::size_t size) noexcept
{
    const auto message = readMessage (data, size);

    if (! message)
        return std::nullopt;

    static_assert (Message::keptArguments == IncomingReport::keptArguments, "a report keeps what the reader keeps");
    IncomingReport report (message->address, message->argumentCount);

    for (int index = 0; index < Message::keptArguments; ++index)
    {
        const auto& argument = message->arguments[static_cast<std::size_t> (index)];

        if (argument.type == Argument::Type::float32)
            report.setFloat (index, argument.floatValue);
        else if (argument.type == Argument::Type::int32)
            report.setInt (index, argument.intValue);
    }

    return report;
}

} // namespace cmachine
