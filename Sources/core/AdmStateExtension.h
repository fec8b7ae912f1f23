#pragma once

#include "core/AdmSettings.h"

#include <cstddef>
#include <cstdint>
#include <optional>

namespace cmachine
{

/** The ADM-OSC settings in a saved state, after the state record.

    The record has no length field and its reader stops after its last
    integer, so bytes that follow it are never read by a build that does not
    know them: the record's bytes stay exactly as they were, and an older build
    restores a newer session as before. What follows the record is a sequence
    of extensions, each little-endian like the record:

        offset  size  field
        0       4     tag, four ASCII bytes ("ADMo" for this one)
        4       4     version of the extension's payload (1)
        8       4     payload size in bytes, n
        12      n     payload

    Payload of version 1: enabled (int, 0 or 1), target port (int), listen
    port (int), then the target address as UTF-8 with a terminating zero byte.
    A later version may append fields to the payload, which a reader of an
    earlier version skips by the size; a change that earlier readers could not
    read as before takes another tag. Extensions with other tags are skipped.

    The extension is only written when the settings differ from the defaults:
    a session that never used ADM-OSC saves the bare record.
*/
class AdmStateExtension
{
public:
    static constexpr std::uint32_t version = 1;
    static constexpr const char* tag = "ADMo";

    /** Appends the extension to the block, which should end with a state record. */
    static void appendTo (juce::MemoryBlock& destination, const AdmSettings& settings);

    /** The settings saved after the state record that the data starts with;
        none when no well-formed ADM-OSC extension follows it. Never reads
        beyond the data. */
    static std::optional<AdmSettings> readAfterRecord (const void* data, std::size_t sizeInBytes);

    /** Where the state record at the start of the data ends; none when the
        data ends inside it. */
    static std::optional<std::size_t> recordEnd (const std::uint8_t* data, std::size_t sizeInBytes) noexcept;
};

} // namespace cmachine
