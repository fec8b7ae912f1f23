#include "link/AdmStateExtension.h"

#include "core/SavedAddress.h"
#include "core/StateExtensions.h"

namespace cmachine
{

namespace
{
constexpr std::size_t wordSize = 4;
// Enabled, target port, listen port, and at least the address's zero byte.
constexpr std::size_t smallestPayload = 3 * wordSize + 1;

/** The bundling switch of version 2, after the address's zero. */
std::optional<bool> readBundling (const std::uint8_t* afterAddress, const std::uint8_t* end)
{
    if (end - afterAddress < static_cast<std::ptrdiff_t> (wordSize))
        return std::nullopt;

    const auto bundling = StateExtensions::readInt (afterAddress);

    if (bundling != 0 && bundling != 1)
        return std::nullopt;

    return bundling == 1;
}

/** The fields of the payload's version; fields of later versions are skipped. */
std::optional<AdmSettings> readPayload (const std::uint8_t* payload, std::size_t size, std::int32_t version)
{
    if (size < smallestPayload)
        return std::nullopt;

    const auto enabled = StateExtensions::readInt (payload);
    const auto* text = payload + 3 * wordSize;
    const auto address = SavedAddress::read (text, size - 3 * wordSize);

    if ((enabled != 0 && enabled != 1) || ! address.size)
        return std::nullopt;

    AdmSettings settings;
    settings.enabled = enabled == 1;
    settings.targetPort = StateExtensions::readInt (payload + wordSize);
    settings.listenPort = StateExtensions::readInt (payload + 2 * wordSize);
    settings.targetAddress = address.address;

    if (version >= static_cast<std::int32_t> (AdmStateExtension::bundlingVersion))
    {
        const auto bundling = readBundling (text + *address.size, payload + size);

        if (! bundling)
            return std::nullopt;

        settings.bundling = *bundling;
    }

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
    SavedAddress::write (payload, settings.targetAddress);

    if (settings.bundling)
        payload.writeInt (1);

    StateExtensions::append (destination, tag, settings.bundling ? bundlingVersion : plainVersion, payload.getMemoryBlock());
}

std::optional<AdmSettings> AdmStateExtension::readAfterRecord (const void* data, std::size_t sizeInBytes)
{
    const auto found = StateExtensions::find (data, sizeInBytes, tag);
    return found ? readPayload (found->bytes, found->size, found->version) : std::nullopt;
}

} // namespace cmachine
