/*
 * Stores a renderer as a tagged payload and reads it back from saved data. Writing builds the
 * payload in memory and hands it to StateExtensions; reading finds it by its tag and checks each
 * length against the payload size before using the bytes behind it. A payload that fails a check
 * yields no renderer at all, never a partial one.
 */
#include "core/ChosenRendererExtension.h"

#include "core/StateExtensions.h"

#include <algorithm>
#include <cstring>

namespace cmachine
{

namespace
{
constexpr std::size_t wordSize = 4;

/** The version 1 fields at the start of a payload. */
std::optional<ChosenRenderer> readPayload (const std::uint8_t* payload, std::size_t size)
{
    const auto* terminator = static_cast<const std::uint8_t*> (std::memchr (payload, 0, size));

    if (terminator == nullptr)
        return std::nullopt;

    const auto addressLength = static_cast<std::size_t> (terminator - payload);
    // A 9-byte address puts the name at 9 + 1 + 4 = 14; the check below also ensures that the
    // length word can be read.
    const auto nameStart = addressLength + 1 + wordSize;

    if (nameStart > size)
        return std::nullopt;

    const auto nameLength = StateExtensions::readInt (payload + addressLength + 1);

    // The sign is tested before the cast, which would turn -1 into a huge size. The subtraction
    // cannot wrap, since nameStart is at most size.
    if (nameLength < 0 || static_cast<std::size_t> (nameLength) > ChosenRendererExtension::maxNameLength
        || static_cast<std::size_t> (nameLength) > size - nameStart)
        return std::nullopt;

    const auto* characters = reinterpret_cast<const char*> (payload);

    // The address is read as the record's is; the controller refuses one
    // that names no single host.
    if (addressLength == 0 || ! juce::CharPointer_UTF8::isValidString (characters, static_cast<int> (addressLength)))
        return std::nullopt;

    ChosenRenderer renderer;
    renderer.address = juce::String::fromUTF8 (characters, static_cast<int> (addressLength));
    renderer.name.assign (reinterpret_cast<const char*> (payload + nameStart), static_cast<std::size_t> (nameLength));
    return renderer;
}
} // namespace

void ChosenRendererExtension::appendTo (juce::MemoryBlock& destination, const ChosenRenderer& renderer)
{
    // Cut to the limit that readPayload() accepts; a longer name would make it refuse the address
    // too.
    const auto nameLength = std::min (renderer.name.size(), maxNameLength);
    juce::MemoryOutputStream payload;
    payload.writeString (renderer.address);
    payload.writeInt (static_cast<int> (nameLength));
    payload.write (renderer.name.data(), nameLength);

    StateExtensions::append (destination, tag, version, payload.getMemoryBlock());
}

std::optional<ChosenRenderer> ChosenRendererExtension::readAfterRecord (const void* data, std::size_t sizeInBytes)
{
    const auto found = StateExtensions::find (data, sizeInBytes, tag);
    return found ? readPayload (found->bytes, found->size) : std::nullopt;
}

} // namespace cmachine
