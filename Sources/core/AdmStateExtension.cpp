#include "core/AdmStateExtension.h"

#include <cstring>

namespace cmachine
{

namespace
{
constexpr std::size_t wordSize = 4;
constexpr std::size_t headerSize = 3 * wordSize;
// Version word, then four integers after the address's zero byte.
constexpr std::size_t recordWordsBefore = 1;
constexpr std::size_t recordWordsAfter = 4;
// Enabled, target port, listen port, and at least the address's zero byte.
constexpr std::size_t smallestPayload = 3 * wordSize + 1;

std::int32_t littleEndianAt (const std::uint8_t* bytes) noexcept
{
    const auto word = std::uint32_t { bytes[0] } | (std::uint32_t { bytes[1] } << 8)
        | (std::uint32_t { bytes[2] } << 16) | (std::uint32_t { bytes[3] } << 24);
    return static_cast<std::int32_t> (word);
}

/** The version 1 fields at the start of a payload. */
std::optional<AdmSettings> readPayload (const std::uint8_t* payload, std::size_t size)
{
    if (size < smallestPayload)
        return std::nullopt;

    const auto enabled = littleEndianAt (payload);
    const auto* text = payload + 3 * wordSize;
    const auto* terminator = static_cast<const std::uint8_t*> (std::memchr (text, 0, size - 3 * wordSize));

    if ((enabled != 0 && enabled != 1) || terminator == nullptr)
        return std::nullopt;

    const auto length = static_cast<int> (terminator - text);
    const auto* characters = reinterpret_cast<const char*> (text);

    if (! juce::CharPointer_UTF8::isValidString (characters, length))
        return std::nullopt;

    AdmSettings settings;
    settings.enabled = enabled == 1;
    settings.targetPort = littleEndianAt (payload + wordSize);
    settings.listenPort = littleEndianAt (payload + 2 * wordSize);
    settings.targetAddress = juce::String::fromUTF8 (characters, length);

    // Only what the editor itself could have set: a session is a file that
    // anyone may have written.
    if (! settings.isWellFormed())
        return std::nullopt;

    return settings;
}
} // namespace

void AdmStateExtension::appendTo (juce::MemoryBlock& destination, const AdmSettings& settings)
{
    juce::MemoryOutputStream payload;
    payload.writeInt (settings.enabled ? 1 : 0);
    payload.writeInt (settings.targetPort);
    payload.writeInt (settings.listenPort);
    payload.writeString (settings.targetAddress);

    juce::MemoryOutputStream output (destination, true);
    output.write (tag, wordSize);
    output.writeInt (static_cast<int> (version));
    output.writeInt (static_cast<int> (payload.getDataSize()));
    output.write (payload.getData(), payload.getDataSize());
}

std::optional<std::size_t> AdmStateExtension::recordEnd (const std::uint8_t* data, std::size_t sizeInBytes) noexcept
{
    const auto addressStart = recordWordsBefore * wordSize;

    if (data == nullptr || sizeInBytes <= addressStart)
        return std::nullopt;

    const auto* terminator = static_cast<const std::uint8_t*> (std::memchr (data + addressStart, 0, sizeInBytes - addressStart));

    if (terminator == nullptr)
        return std::nullopt;

    const auto end = static_cast<std::size_t> (terminator - data) + 1 + recordWordsAfter * wordSize;
    return end <= sizeInBytes ? std::optional<std::size_t> (end) : std::nullopt;
}

std::optional<AdmSettings> AdmStateExtension::readAfterRecord (const void* data, std::size_t sizeInBytes)
{
    const auto* bytes = static_cast<const std::uint8_t*> (data);
    const auto start = recordEnd (bytes, sizeInBytes);

    if (! start)
        return std::nullopt;

    // Each extension's size is checked against what is left, so the walk
    // ends within the data whatever the sizes say.
    for (auto position = *start; sizeInBytes - position >= headerSize;)
    {
        const auto* header = bytes + position;
        const auto payloadVersion = littleEndianAt (header + wordSize);
        const auto payloadSize = littleEndianAt (header + 2 * wordSize);

        if (payloadSize < 0 || static_cast<std::size_t> (payloadSize) > sizeInBytes - position - headerSize)
            return std::nullopt;

        const auto* payload = header + headerSize;

        if (std::memcmp (header, tag, wordSize) == 0)
            return payloadVersion >= 1 ? readPayload (payload, static_cast<std::size_t> (payloadSize)) : std::nullopt;

        position += headerSize + static_cast<std::size_t> (payloadSize);
    }

    return std::nullopt;
}

} // namespace cmachine
