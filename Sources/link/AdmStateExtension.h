#pragma once

#include "link/AdmSettings.h"

#include <cstddef>
#include <cstdint>
#include <optional>

namespace cmachine
{

/** The ADM-OSC settings in a saved state, an extension after the state
    record (see StateExtensions) with the tag "ADMo".

    Payload of version 1: enabled (int, 0 or 1), target port (int), listen
    port (int), then the target address as UTF-8 with a terminating zero byte
    (SavedAddress). Version 2 appends the bundling switch (int, 0 or 1); it
    is written only while bundling is on, so that the bytes of every other
    session stay those of version 1, which a reader of version 1 reads as
    before.

    The extension is only written when the settings differ from the defaults:
    a session that never used ADM-OSC saves the bare record.
*/
class AdmStateExtension
{
public:
    static constexpr std::uint32_t plainVersion = 1;
    static constexpr std::uint32_t bundlingVersion = 2;
    static constexpr const char* tag = "ADMo";

    /** Appends the extension to the block, which should end with a state
        record or another extension. */
    static void appendTo (juce::MemoryBlock& destination, const AdmSettings& settings);

    /** The settings saved after the state record that the data starts with;
        none when no well-formed ADM-OSC extension follows it. Never reads
        beyond the data. */
    static std::optional<AdmSettings> readAfterRecord (const void* data, std::size_t sizeInBytes);
};

} // namespace cmachine
