#pragma once

#include "editor/ControlBinding.h"
#include "editor/ParameterBinding.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace cmachine
{

/** A combo box bound to a choice parameter, item id n standing for choice
    n - 1: choosing writes the choice on the editor's behalf, and the box
    shows it again when the parameter's code comes to slot 1, which follows
    the editor and the renderer, not host automation. */
class ChoiceBinding : public ControlBinding,
                      private juce::ComboBox::Listener
{
public:
    ChoiceBinding (CPlugin& processor, juce::ComboBox& box, int parameterIndex);
    ~ChoiceBinding() override;

    void show() override;

    /** Called after a choice and after each show: for what the choice
        changes beyond the box (the slider set of the coordinate mode). */
    std::function<void()> onChange;

private:
    void comboBoxChanged (juce::ComboBox*) override;
    void changed();

    juce::ComboBox& box;
    ParameterBinding parameter;
};

} // namespace cmachine
