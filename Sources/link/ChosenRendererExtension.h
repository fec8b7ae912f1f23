#pragma once

#include "link/ChosenRenderer.h"

#include <cstddef>
#include <cstdint>
#include <optional>

namespace cmachine
{

/** The renderer the user chose, in a saved state: an extension after the
    state record (see StateExtensions) with the tag "RNDc".

    Payload of version 1: the renderer's address as UTF-8 with a terminating
    zero byte (SavedAddress), then the length of its service instance name (int, 0 when
    unknown, at most maxNameLength) and the name's bytes.

    The record already holds the address the link used; the extension says
    that the user chose it (typed, picked from the drop-down, or restored),
    which discovery then leaves alone, and names the renderer. It is only
    written when there is such a choice to remember: a session whose link
    went where discovery took it saves the record as before.
*/
class ChosenRendererExtension
{
public:
    static constexpr std::uint32_t version = 1;
    static constexpr const char* tag = "RNDc";
    static constexpr std::size_t maxNameLength = 255;

    /** Appends the extension to the block, which should end with a state
        record or another extension; nothing for an address that the saved
        state cannot hold (SavedAddress). */
    static void appendTo (juce::MemoryBlock& destination, const ChosenRenderer& renderer);

    /** The renderer saved after the state record that the data starts with;
        none when no well-formed extension of this kind follows it. Never
        reads beyond the data. */
    static std::optional<ChosenRenderer> readAfterRecord (const void* data, std::size_t sizeInBytes);
};

} // namespace cmachine
