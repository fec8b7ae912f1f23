/*
 * Stateless helpers that give sliders and combo boxes their common settings; names and ranges come
 * from the parameter table, so that a control agrees with its entry.
 */
#include "editor/ControlSetUp.h"

#include "core/ObjectParameterTable.h"

namespace cmachine::ControlSetUp
{

juce::String entryName (int entry)
{
    return getParameterDescriptor (entry).name;
}

void setRangeFromEntry (juce::Slider& slider, int entry)
{
    const auto range = getParameterDescriptor (entry).range;
    // The interval is passed too, so the slider snaps to the same steps as the entry's range.
    slider.setRange (static_cast<double> (range.start), static_cast<double> (range.end), static_cast<double> (range.interval));
}

void setUpSlider (juce::Slider& slider, juce::Slider::SliderStyle style, juce::Slider::TextEntryBoxPosition textBox,
                  int textBoxWidth, int textBoxHeight, double doubleClickValue)
{
    slider.setSliderStyle (style);
    slider.setTextBoxStyle (textBox, false, textBoxWidth, textBoxHeight);
    slider.setDoubleClickReturnValue (true, doubleClickValue);
}

void setUpKnob (juce::Slider& knob, int decimalPlaces, double doubleClickValue)
{
    setUpSlider (knob, juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::TextBoxBelow, 50, 20, doubleClickValue);
    // Rounds only the text shown; the knob's value keeps its precision.
    knob.setNumDecimalPlacesToDisplay (decimalPlaces);
}

void addItems (juce::ComboBox& box, std::initializer_list<const char*> texts)
{
    // Ids start at 1 because a combo box reserves 0 for no selection. The third text gets id 3,
    // which ChoiceBinding reads as choice 2, so the texts must follow the order of the choices.
    auto id = 1;

    for (const auto* text : texts)
        box.addItem (text, id++);

    box.setJustificationType (juce::Justification::centred);
    box.setEditableText (false);
}

} // namespace cmachine::ControlSetUp
