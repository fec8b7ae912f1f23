#include "core/EditorViewExtension.h"

#include "core/StateExtensions.h"

namespace cmachine
{

namespace
{
constexpr std::size_t wordSize = 4;
} // namespace

void EditorViewExtension::appendTo (juce::MemoryBlock& destination, const View& view)
{
    if (view.isDefault())
        return;

    juce::MemoryOutputStream payload;
    payload.writeInt (view.othersShown ? 1 : 0);

    // The size only where it says something: a view that keeps the default
    // size saves the bytes it saved before there was one.
    if (view.size == defaultSize)
    {
        StateExtensions::append (destination, tag, 1, payload.getMemoryBlock());
        return;
    }

    payload.writeInt (view.size);
    StateExtensions::append (destination, tag, version, payload.getMemoryBlock());
}

EditorViewExtension::View EditorViewExtension::readAfterRecord (const void* data, std::size_t sizeInBytes)
{
    const auto found = StateExtensions::find (data, sizeInBytes, tag);

    if (! found || found->size < wordSize)
        return {};

    // Anything but the values the editor writes is a file that someone else
    // wrote: the default holds, for each field on its own.
    View view;
    const auto othersShown = StateExtensions::readInt (found->bytes);

    if (othersShown == 0 || othersShown == 1)
        view.othersShown = othersShown == 1;

    if (found->version >= 2 && found->size >= 2 * wordSize)
        if (const auto size = StateExtensions::readInt (found->bytes + wordSize); isSize (size))
            view.size = size;

    return view;
}

} // namespace cmachine
