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

    StateExtensions::append (destination, tag, version, payload.getMemoryBlock());
}

EditorViewExtension::View EditorViewExtension::readAfterRecord (const void* data, std::size_t sizeInBytes)
{
    const auto found = StateExtensions::find (data, sizeInBytes, tag);

    if (! found || found->size < wordSize)
        return {};

    // Anything but the two values the switch writes is a file that someone
    // else wrote: the default holds.
    const auto othersShown = StateExtensions::readInt (found->bytes);

    if (othersShown != 0 && othersShown != 1)
        return {};

    return { othersShown == 1 };
}

} // namespace cmachine
