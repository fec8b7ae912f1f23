/*
 * Carries a two-state value both ways between a button and a parameter. Showing copies the
 * parameter to the button without a notification, so it does not come back as a click; clicking
 * copies the button to the parameter. Both end by reporting the state through onChange.
 */
#include "editor/ButtonBinding.h"

#include "core/HostParameterList.h"

namespace cmachine
{

ButtonBinding::ButtonBinding (CPlugin& processor, juce::Button& buttonToBind, int parameterIndex, int slot)
    : ControlBinding (slot, { getHostParameterInfo (parameterIndex).changeCode }),
      button (buttonToBind),
      parameter (processor, parameterIndex)
{
    button.addListener (this);
}

ButtonBinding::~ButtonBinding()
{
    button.removeListener (this);
}

void ButtonBinding::show()
{
    // The nearest whole number decides: 0.4 shows as off, 0.6 as on.
    const auto on = juce::roundToInt (parameter.getValue()) != 0;
    button.setToggleState (on, juce::dontSendNotification);
    changed (on);
}

void ButtonBinding::buttonClicked (juce::Button*)
{
    const auto on = button.getToggleState();
    parameter.setValue (on ? 1.0f : 0.0f);
    changed (on);
}

void ButtonBinding::changed (bool isOn)
{
    if (onChange != nullptr)
        onChange (isOn);
}

} // namespace cmachine
