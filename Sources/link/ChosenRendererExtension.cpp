/*
 * Writes the renderer a user chose as a tagged extension of a saved state, and reads it back.
 * Reading checks each field against the payload's size before it goes on to the next, and gives no
 * renderer at all as soon as one does not fit. Writing applies the same limits beforehand.
 */
#include "link/ChosenRendererExtension.h"

#include "core/SavedAddress.h"
#include "core/StateExtensions.h"

#include <algorithm>

namespace cmachine
{

namespace
{
constexpr std::size_t wordSize = 4;

/** The version 1 fields at the start of a payload. */
std::optional<ChosenRenderer> readPayload (const std::uint8_t* payload, std::size_t size)
{
    // The controller refuses an address that names no single host.
    const auto address = SavedAddress::read (payload, size);

    if (! address.size || address.address.isEmpty())
        return std::nullopt;

    // The name's length follows the address, and the name follows that: an address that takes 9
    // bytes puts the length at 9 and the name at 13.
    const auto nameStart = *address.size + wordSize;

    // Keeps readInt within the payload and the subtraction below from wrapping.
    if (nameStart > size)
        return std::nullopt;

    const auto nameLength = StateExtensions::readInt (payload + *address.size);

    // The sign is tested first, since -1 cast to std::size_t would be huge.
    if (nameLength < 0 || static_cast<std::size_t> (nameLength) > ChosenRendererExtension::maxNameLength
        || static_cast<std::size_t> (nameLength) > size - nameStart)
        return std::nullopt;

    ChosenRenderer renderer;
    renderer.address = address.address;
    renderer.name.assign (reinterpret_cast<const char*> (payload + nameStart), static_cast<std::size_t> (nameLength));
    return renderer;
}
} // namespace

void ChosenRendererExtension::appendTo (juce::MemoryBlock& destination, const ChosenRenderer& renderer)
{
    // An address the reader would not take back is no choice to remember.
    if (! SavedAddress::canHold (renderer.address) || renderer.address.isEmpty())
        return;

    // A longer name would make the reader refuse the address too, so 300 bytes are cut to 255.
    const auto nameLength = std::min (renderer.name.size(), maxNameLength);
    juce::MemoryOutputStream payload;
    SavedAddress::write (payload, renderer.address);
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
