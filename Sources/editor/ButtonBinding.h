#pragma once

#include "editor/ControlBinding.h"
#include "editor/ParameterBinding.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace cmachine
{

/** A toggle button bound to a two-state parameter: a click writes 1 or 0 on
    the editor's behalf, and the button shows the value again when the
    parameter's code comes to its slot, slot 1 unless it is given one (a
    switch there follows the editor and the renderer, not host automation). */
class ButtonBinding : public ControlBinding,
                      private juce::Button::Listener
{
public:
    ButtonBinding (CPlugin& processor, juce::Button& button, int parameterIndex, int slot = ConsumerSlot::editorSecondary);
    ~ButtonBinding() override;

    void show() override;

    /** Called with the new state after a click and after each show: for what
        the switch changes beyond the button (a layout). */
    std::function<void (bool isOn)> onChange;

private:
    void buttonClicked (juce::Button*) override;
    void changed (bool isOn);

    juce::Button& button;
    ParameterBinding parameter;
};

} // namespace cmachine
