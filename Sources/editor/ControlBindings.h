#pragma once

#include "editor/ControlBinding.h"

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace cmachine
{

class CPlugin;

/** The bindings of one part of the editor, which owns them: it declares
    them after its controls, so that they go before the controls do. A new
    control costs one line:

        bindings.add<SliderBinding> (widthKnob, ParameterIndex::width);

    The editor's refresh takes the codes of every part's bindings from the
    processor's board, one step per slot, and hands them to each part's
    bindings, which show the controls that the codes concern, in the order in
    which they were added. Message thread. */
class ControlBindings
{
public:
    explicit ControlBindings (CPlugin& processor);
    ~ControlBindings();

    /** Makes a binding of the class, for the processor and the arguments,
        and keeps it. */
    template <typename Binding, typename... Arguments>
    Binding& add (Arguments&&... arguments)
    {
        auto binding = std::make_unique<Binding> (processor, std::forward<Arguments> (arguments)...);
        auto& added = *binding;
        bindings.push_back (std::move (binding));
        return added;
    }

    /** A binding that only shows: the function runs when one of the codes
        comes to the slot, and on the forced refresh. */
    void follow (int slot, ChangeCodeSet codes, std::function<void()> show);

    /** The same, left out of the forced refresh. */
    void followChangesOnly (int slot, ChangeCodeSet codes, std::function<void()> show);

    /** Every code that the bindings follow in the slot. */
    ChangeCodeSet getFollowedCodes (int slot) const;

    /** Shows each binding that a taken code concerns, or, forced, every one
        that the forced refresh shows. */
    void show (const TakenCodes& taken, bool force);

private:
    CPlugin& processor;
    std::vector<std::unique_ptr<ControlBinding>> bindings;
};

} // namespace cmachine
