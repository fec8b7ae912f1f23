/*
 * Builds the bundle in place in a fixed array: the header goes in with the first message, and each
 * message follows its size.
 */
#include "transport/OscBundleWriter.h"

#include <cstring>

namespace cmachine
{

namespace
{
// "#bundle" with its zero, then the time tag 1: "immediately".
constexpr std::uint8_t header[OscBundleWriter::headerSize] { '#', 'b', 'u', 'n', 'd', 'l', 'e', 0, 0, 0, 0, 0, 0, 0, 0, 1 };
constexpr std::size_t sizeFieldSize = 4;
} // namespace

bool OscBundleWriter::add (const std::uint8_t* message, std::size_t messageSize) noexcept
{
    // The first message counts the header too: 20 bytes give 16 + 4 + 20 = 40.
    const auto used = isEmpty() ? headerSize : size;

    if (messageSize > largestBundle - used - sizeFieldSize)
        return false;

    if (isEmpty())
        std::memcpy (bytes.data(), header, headerSize);

    auto* out = bytes.data() + used;

    // Most significant byte first: 300 is written as 0, 0, 1, 44.
    for (const auto shift : { 24, 16, 8, 0 })
        *out++ = static_cast<std::uint8_t> (messageSize >> shift);

    std::memcpy (out, message, messageSize);
    size = used + sizeFieldSize + messageSize;
    ++messageCount;
    return true;
}

void OscBundleWriter::clear() noexcept
{
    size = 0;
    messageCount = 0;
}

} // namespace cmachine
