#include "core/AdmStateExtension.h"

#include "core/StateExtensions.h"

#include <cstring>

namespace cmachine
{

namespace
{
constexpr std::size_t wordSize = 4;
// Enabled, target port, listen port, and at least the address's zero byte.
constexpr std::size_t smallestPayload = 3 * wordSize + 1;

/** The version 1 fields at the start of a payload. */
std::optional<AdmSettings> readPayload (const std::uint8_t* payload, std::size_t size)
{
    if (size < smallestPayload)
        return std::nullopt;

    const auto enabled = StateExtensions::readInt (payload);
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
    settings.targetPort = StateExtensions::readInt (payload + wordSize);
    settings.listenPort = StateExtensions::readInt (payload + 2 * wordSize);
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

    StateExtensions::append (destination, tag, version, payload.getMemoryBlock());
}

std::optional<AdmSettings> AdmStateExtension::readAfterRecord (const void* data, std::size_t sizeInBytes)
{
    const auto found = StateExtensions::find (data, sizeInBytes, tag);
    return found ? readPayload (found->bytes, found->size) : std::nullopt;
}

} // namespace cmachine
