#include "editor/CComboBox.h"

#include "editor/Palette.h"

namespace cmachine
{

CComboBox::CComboBox (const juce::String& name)
    : juce::ComboBox (name)
{
    setColour (textColourId, Palette::text);
    setColour (outlineColourId, Palette::background);
    setColour (buttonColourId, Palette::field);
    setColour (backgroundColourId, Palette::field);
    setColour (arrowColourId, Palette::accent);
}

CComboBox::~CComboBox() = default;

void CComboBox::mouseDown (const juce::MouseEvent& event)
{
    juce::ComboBox::mouseDown (event);
    repaint();
}

void CComboBox::mouseDrag (const juce::MouseEvent&)
{
    // juce::ComboBox opens its list when a drag leaves the box; this one waits
    // for a press, so that a drag meant for a neighbouring control cannot open it.
}

} // namespace cmachine
