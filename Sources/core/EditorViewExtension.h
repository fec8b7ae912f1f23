#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace juce
{
class MemoryBlock;
}

namespace cmachine
{

/** How the user set up the instance's editor, in a saved state: an extension
    after the state record (see StateExtensions) with the tag "EDvw".

    Payload of version 1: whether the position surface shows the other
    instances' objects (int, 0 or 1).

    Showing them is the default, and the extension is only written when the
    user switched them off: a session that never touched the switch saves
    the record as before, and an older session shows them.
*/
class EditorViewExtension
{
public:
    static constexpr std::uint32_t version = 1;
    static constexpr const char* tag = "EDvw";

    struct View
    {
        bool othersShown = true;

        bool isDefault() const noexcept { return othersShown; }
    };

    /** Appends the extension to the block, which should end with a state
        record or another extension; nothing when the view is the default. */
    static void appendTo (juce::MemoryBlock& destination, const View& view);

    /** The view saved after the state record that the data starts with; the
        default when no well-formed extension of this kind follows it. Never
        reads beyond the data. */
    static View readAfterRecord (const void* data, std::size_t sizeInBytes);
};

} // namespace cmachine
