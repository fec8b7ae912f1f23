#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <initializer_list>

namespace cmachine
{

/** The set-up steps that the editor's parts share, in the order the
    controls expect them: range first, then style, text box and
    double-click value. */
namespace ControlSetUp
{
/** The name of a row of the ObjectParameterTable, which names most controls. */
juce::String entryName (int entry);

void setRangeFromEntry (juce::Slider& slider, int entry);

/** Style, text box and double-click value. */
void setUpSlider (juce::Slider& slider, juce::Slider::SliderStyle style, juce::Slider::TextEntryBoxPosition textBox,
                  int textBoxWidth, int textBoxHeight, double doubleClickValue);

/** A rotary knob with its value in a box below. */
void setUpKnob (juce::Slider& knob, int decimalPlaces, double doubleClickValue);

/** The items with ids from 1, centred, not editable. */
void addItems (juce::ComboBox& box, std::initializer_list<const char*> texts);
} // namespace ControlSetUp

} // namespace cmachine
