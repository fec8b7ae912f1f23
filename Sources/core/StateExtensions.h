#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>
#include <optional>

namespace cmachine
{

/** The extensions that may follow the state record in a saved state.

    The record has no length field and its reader stops after its last
    integer, so bytes that follow it are never read by a build that does not
    know them: the record's bytes stay exactly as they were, and an older build
    restores a newer session as before. What follows the record is a sequence
    of extensions, in any order, each little-endian like the record:

        offset  size  field
        0       4     tag, four ASCII bytes naming the extension
        4       4     version of the extension's payload (1 or more)
        8       4     payload size in bytes, n
        12      n     payload

    A later version of an extension may append fields to its payload, which a
    reader of an earlier version skips by the size; a change that earlier
    readers could not read as before takes another tag. Extensions with tags
    a reader does not know are skipped.
*/
class StateExtensions
{
public:
    /** One extension's payload, inside the data it was found in, and its version. */
    struct Payload
    {
        const std::uint8_t* bytes = nullptr;
        std::size_t size = 0;
        std::int32_t version = 1;
    };

    /** Appends one extension to the block, which should end with a state
        record or another extension. */
    static void append (juce::MemoryBlock& destination, const char* tag, std::uint32_t version, const juce::MemoryBlock& payload);

    /** The payload of the first extension with this tag after the state
        record that the data starts with, if a well-formed walk from the
        record reaches it and its version is 1 or more. Never reads beyond
        the data. */
    static std::optional<Payload> find (const void* data, std::size_t sizeInBytes, const char* tag);

    /** The little-endian 32-bit integer at bytes. */
    static std::int32_t readInt (const std::uint8_t* bytes) noexcept;
};

} // namespace cmachine
