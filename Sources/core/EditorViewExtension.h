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
    instances' objects (int, 0 or 1). Version 2 appends the size the user
    gave the editor, in thousandths of its default size (int, 500 to 2000).

    Showing them and the default size are the defaults, and the extension
    is only written when the user changed one: a session that never touched
    either saves the record as before, and an older session shows the others
    at the default size. The size is only written when it is not the default,
    in version 2; a switched-off view at the default size stays version 1.
*/
class EditorViewExtension
{
public:
    static constexpr std::uint32_t version = 2;
    static constexpr const char* tag = "EDvw";

    static constexpr int defaultSize = 1000;
    static constexpr int smallestSize = 500;
    static constexpr int largestSize = 2000;

    struct View
    {
        bool othersShown = true;
        int size = defaultSize; ///< thousandths of the editor's default size

        bool isDefault() const noexcept { return othersShown && size == defaultSize; }
    };

    /** Appends the extension to the block, which should end with a state
        record or another extension; nothing when the view is the default. */
    static void appendTo (juce::MemoryBlock& destination, const View& view);

    /** The view saved after the state record that the data starts with; the
        default when no well-formed extension of this kind follows it, and
        the default size when none is saved or it is outside its range. Never
        reads beyond the data. */
    static View readAfterRecord (const void* data, std::size_t sizeInBytes);

    static bool isSize (int size) noexcept { return size >= smallestSize && size <= largestSize; }
};

} // namespace cmachine
