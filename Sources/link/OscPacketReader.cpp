/*
 * Turns a packet into a flat list of messages: a lone message gives one entry, while a bundle is
 * walked element by element, with nested bundles taken apart recursively where they stand. One
 * malformed element rejects the whole packet, and split() then resets both counts so that no
 * partial result is reported. Time tags are skipped unread, and a message is recognised by its
 * leading '/' alone.
 */
#include "link/OscPacketReader.h"

#include <cstring>

namespace cmachine
{

namespace
{
constexpr std::size_t wordSize = 4;
constexpr char bundleTag[] = "#bundle";                          // with its zero, eight bytes
constexpr std::size_t bundleHeaderSize = sizeof (bundleTag) + 8; // the tag and the time tag

std::uint32_t readWord (const std::uint8_t* bytes) noexcept
{
    return (std::uint32_t { bytes[0] } << 24) | (std::uint32_t { bytes[1] } << 16) | (std::uint32_t { bytes[2] } << 8) | std::uint32_t { bytes[3] };
}

bool isMessage (const std::uint8_t* data, std::size_t size) noexcept
{
    return size > 0 && data[0] == '/';
}

void take (OscPacketReader::Messages& messages, const std::uint8_t* data, std::size_t size) noexcept
{
    if (messages.count == OscPacketReader::mostMessages)
    {
        // A full list is not a failure: the walk goes on, and further messages are only counted.
        ++messages.beyondLimit;
        return;
    }

    messages.spans[static_cast<std::size_t> (messages.count++)] = { data, size };
}

/** The elements of a bundle at the given depth (1 for the outermost); the
    depth bounds the recursion. */
bool splitBundle (const std::uint8_t* data, std::size_t size, int depth, OscPacketReader::Messages& messages) noexcept
{
    if (depth > OscPacketReader::deepestBundle)
        return false;

    for (auto position = bundleHeaderSize; position < size;)
    {
        if (size - position < wordSize)
            return false;

        const auto elementSize = readWord (data + position);
        position += wordSize;

        // Compares with the bytes left instead of adding to position, so a size such as 0xFFFFFFFF
        // cannot wrap around.
        if (elementSize > size - position)
            return false;

        const auto* element = data + position;
        position += elementSize;

        // An element of size 0 is neither message nor bundle, so it fails the packet.
        if (isMessage (element, elementSize))
            take (messages, element, elementSize);
        else if (! OscPacketReader::isBundle (element, elementSize) || ! splitBundle (element, elementSize, depth + 1, messages))
            return false;
    }

    return true;
}
} // namespace

bool OscPacketReader::isBundle (const std::uint8_t* data, std::size_t size) noexcept
{
    // The comparison includes the tag's zero. A bare 16-byte header passes too, and split() then
    // returns true with a count of 0.
    return size >= bundleHeaderSize && std::memcmp (data, bundleTag, sizeof (bundleTag)) == 0;
}

bool OscPacketReader::split (const std::uint8_t* data, std::size_t size, Messages& messages) noexcept
{
    messages.count = 0;
    messages.beyondLimit = 0;

    if (isMessage (data, size))
    {
        take (messages, data, size);
        return true;
    }

    if (isBundle (data, size) && splitBundle (data, size, 1, messages))
        return true;

    messages.count = 0;
    messages.beyondLimit = 0;
    return false;
}

} // namespace cmachine
