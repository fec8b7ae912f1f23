/*
 * Writes and finds the tagged blocks that follow a state record. Both directions share one layout,
 * a 12-byte header and then the payload: append writes it at the block's end, while find starts
 * where StateRecord::read says the record ends and hops from header to header by the payload
 * sizes.
 */
#include "core/StateExtensions.h"

#include "core/StateRecord.h"

#include <cstring>

namespace cmachine
{

namespace
{
constexpr std::size_t wordSize = 4;
constexpr std::size_t headerSize = 3 * wordSize;
} // namespace

std::int32_t StateExtensions::readInt (const std::uint8_t* bytes) noexcept
{
    const auto word = std::uint32_t { bytes[0] } | (std::uint32_t { bytes[1] } << 8)
        | (std::uint32_t { bytes[2] } << 16) | (std::uint32_t { bytes[3] } << 24);
    return static_cast<std::int32_t> (word);
}

// The tag must point to at least four bytes, as exactly four are copied.
void StateExtensions::append (juce::MemoryBlock& destination, const char* tag, std::uint32_t version, const juce::MemoryBlock& payload)
{
    juce::MemoryOutputStream output (destination, true);
    output.write (tag, wordSize);
    output.writeInt (static_cast<int> (version));
    output.writeInt (static_cast<int> (payload.getSize()));
    output.write (payload.getData(), payload.getSize());
}

std::optional<StateExtensions::Payload> StateExtensions::find (const void* data, std::size_t sizeInBytes, const char* tag)
{
    const auto* bytes = static_cast<const std::uint8_t*> (data);
    const auto start = StateRecord::read (data, sizeInBytes).end;

    if (! start)
        return std::nullopt;

    // Each extension's size is checked against what is left, so the walk
    // ends within the data whatever the sizes say.
    for (auto position = *start; sizeInBytes - position >= headerSize;)
    {
        const auto* header = bytes + position;
        const auto payloadSize = readInt (header + 2 * wordSize);

        // With 20 bytes left, a payload of 8 fits behind the header and one of 9 ends the walk.
        if (payloadSize < 0 || static_cast<std::size_t> (payloadSize) > sizeInBytes - position - headerSize)
            return std::nullopt;

        if (std::memcmp (header, tag, wordSize) == 0)
        {
            const auto version = readInt (header + wordSize);

            if (version < 1)
                return std::nullopt;

            // Points into the caller's data, so it must not outlive that data.
            return Payload { header + headerSize, static_cast<std::size_t> (payloadSize), version };
        }

        position += headerSize + static_cast<std::size_t> (payloadSize);
    }

    return std::nullopt;
}

} // namespace cmachine
