/*
 * Keeps a part's bindings in one list, which is walked once to gather the codes followed in a slot
 * and again to show the bindings that are due.
 */
#include "editor/ControlBindings.h"

namespace cmachine
{

namespace
{
/** A binding that shows by calling a function: for what follows codes
    without being one parameter's control (a repaint, a label, a layout). */
class FollowingBinding : public ControlBinding
{
public:
    FollowingBinding (int slot, ChangeCodeSet codes, std::function<void()> showToCall, bool shownWhenForced)
        : ControlBinding (slot, codes), showFunction (std::move (showToCall)), forced (shownWhenForced)
    {
    }

    void show() override { showFunction(); }
    bool isShownWhenForced() const noexcept override { return forced; }

private:
    // Called without a test for emptiness, so it must hold a callable, and whatever that refers to
    // must live as long as the binding.
    const std::function<void()> showFunction;
    const bool forced;
};
} // namespace

ControlBindings::ControlBindings (CPlugin& processorToBind)
    : processor (processorToBind)
{
}

ControlBindings::~ControlBindings() = default;

void ControlBindings::follow (int slot, ChangeCodeSet codes, std::function<void()> show)
{
    bindings.push_back (std::make_unique<FollowingBinding> (slot, codes, std::move (show), true));
}

void ControlBindings::followChangesOnly (int slot, ChangeCodeSet codes, std::function<void()> show)
{
    bindings.push_back (std::make_unique<FollowingBinding> (slot, codes, std::move (show), false));
}

ChangeCodeSet ControlBindings::getFollowedCodes (int slot) const
{
    ChangeCodeSet codes;

    // Bindings of the other slot are left out, since the same code may be followed in one slot and
    // not in the other.
    for (const auto& binding : bindings)
        if (binding->getSlot() == slot)
            codes = codes.united (binding->getCodes());

    return codes;
}

void ControlBindings::show (const TakenCodes& taken, bool force)
{
    // Several matching codes still show a binding once. A binding's show() must not add bindings,
    // as growing the vector would invalidate this loop.
    for (const auto& binding : bindings)
        if (binding->isDue (taken, force))
            binding->show();
}

} // namespace cmachine
