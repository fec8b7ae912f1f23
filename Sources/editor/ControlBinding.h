#pragma once

#include "core/ChangeCodeSet.h"

#include <array>

namespace cmachine
{

/** The codes that an editor refresh took from its two consumer slots, by slot. */
using TakenCodes = std::array<ChangeCodeSet, 2>;

/** What one control of the editor follows of its processor: the consumer
    slot it reads and the change codes that concern it. When one of them
    comes, the editor's refresh asks the binding to show the processor's
    value again.

    The slot decides whom the control follows. Slot 0 (ConsumerSlot::editor)
    gets every change: the values that the host automates are read there.
    Slot 1 (ConsumerSlot::editorSecondary) gets no host-caused codes: a
    switch or a choice read there follows the editor and the renderer, while
    a host automating it moves the next editor opened, not the open one. */
class ControlBinding
{
public:
    /** @throws std::out_of_range for a slot that is not one of the editor's. */
    ControlBinding (int slot, ChangeCodeSet codes);
    virtual ~ControlBinding();

    /** Brings the control into line with the processor, without notification,
        so that showing a value writes nothing back. */
    virtual void show() = 0;

    /** Whether the forced refresh of a new editor shows it: a control that
        keeps the text it was built with until its code comes says no. */
    virtual bool isShownWhenForced() const noexcept { return true; }

    int getSlot() const noexcept { return followedSlot; }
    ChangeCodeSet getCodes() const noexcept { return followedCodes; }

    /** Whether a refresh that took these codes (or a forced one) shows it. */
    bool isDue (const TakenCodes& taken, bool force) const noexcept;

private:
    const int followedSlot;
    const ChangeCodeSet followedCodes;
};

} // namespace cmachine
