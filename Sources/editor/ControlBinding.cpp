/*
 * Tells whether a refresh concerns a control: a forced one asks the binding itself, any other
 * looks for its codes in its own slot.
 */
#include "editor/ControlBinding.h"

#include <stdexcept>

namespace cmachine
{

ControlBinding::ControlBinding (int slotToRead, ChangeCodeSet codesToFollow)
    : followedSlot (slotToRead), followedCodes (codesToFollow)
{
    // isDue indexes the two entries of TakenCodes with this slot, unchecked.
    if (followedSlot != ConsumerSlot::editor && followedSlot != ConsumerSlot::editorSecondary)
        throw std::out_of_range ("an editor's control reads slot 0 or 1");
}

ControlBinding::~ControlBinding() = default;

bool ControlBinding::isDue (const TakenCodes& taken, bool force) const noexcept
{
    if (force)
        return isShownWhenForced();

    return taken[static_cast<std::size_t> (followedSlot)].intersects (followedCodes);
}

} // namespace cmachine
