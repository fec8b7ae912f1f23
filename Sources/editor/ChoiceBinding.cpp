/*
 * Carries a choice both ways between the box and its parameter, box ids lying one above the
 * choices, and ends either way in the same callback.
 */
#include "editor/ChoiceBinding.h"

#include "core/HostParameterList.h"

namespace cmachine
{

ChoiceBinding::ChoiceBinding (CPlugin& processor, juce::ComboBox& boxToBind, int parameterIndex)
    : ControlBinding (ConsumerSlot::editorSecondary, { getHostParameterInfo (parameterIndex).changeCode }),
      box (boxToBind),
      parameter (processor, parameterIndex)
{
    box.addListener (this);
}

ChoiceBinding::~ChoiceBinding()
{
    box.removeListener (this);
}

void ChoiceBinding::show()
{
    // Choice 2 selects id 3. Without a notification comboBoxChanged stays out of it, so onChange
    // has to be reached through changed().
    box.setSelectedId (static_cast<int> (parameter.getValue()) + 1, juce::dontSendNotification);
    changed();
}

void ChoiceBinding::comboBoxChanged (juce::ComboBox*)
{
    parameter.setValue (static_cast<float> (box.getSelectedId() - 1));
    changed();
}

void ChoiceBinding::changed()
{
    if (onChange != nullptr)
        onChange();
}

} // namespace cmachine
