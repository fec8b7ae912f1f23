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

bool isKnownType (std::uint8_t tag) noexcept
{
    return tag == 'i' || tag == 'f' || tag == 's' || tag == 'b' || tag == 'r';
}

/** The type tags after their ','. */
std::optional<std::string_view> readTypeTags (Cursor& cursor) noexcept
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

        if (! isKnownType (*tag))
            return std::nullopt;

        ++count;
    }

    if (! cursor.skipPadding (count + 2))
        return std::nullopt;

    return std::string_view (reinterpret_cast<const char*> (first), count);
}

bool readArgument (Cursor& cursor, char tag, OscDatagramReader::Message& message, int index) noexcept
{
    using Type = OscDatagramReader::Argument::Type;

    switch (tag)
    {
        case 'i':
        case 'f':
        case 'r':
        {
            const auto word = cursor.readWord();

            if (! word)
                return false;

            if (index >= OscDatagramReader::Message::keptArguments)
                return true;

            auto& argument = message.arguments[static_cast<std::size_t> (index)];

            if (tag == 'i')
            {
                argument.type = Type::int32;
                argument.intValue = static_cast<std::int32_t> (*word);
            }
            else if (tag == 'f')
            {
                argument.type = Type::float32;
                std::memcpy (&argument.floatValue, &*word, sizeof (argument.floatValue));
            }

            return true;
        }

        case 's': return cursor.readString().has_value();
        default: return cursor.skipBlob();
    }
}
} // namespace

std::optional<OscDatagramReader::Message> OscDatagramReader::readMessage (const std::uint8_t* data, std::size_t size) noexcept
{
    // JUCE's receiver ignores datagrams this short, and bundles reach no listener of ours.
    if (size < wordSize || data[0] != '/')
        return std::nullopt;

    Cursor cursor (data, size);
    const auto address = cursor.readString();

    if (! address || ! isValidAddress (*address))
        return std::nullopt;

    const auto tags = readTypeTags (cursor);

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
