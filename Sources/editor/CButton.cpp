/*
 * Draws a toggle button in two steps: getLook chooses the colours from the state alone, and
 * paintButton fills, outlines and labels the box with them.
 */
#include "editor/CButton.h"

#include "editor/Palette.h"

namespace cmachine
{

CButton::CButton (const juce::String& name)
    : juce::ToggleButton (name)
{
}

CButton::~CButton() = default;

// On takes precedence over pressed, and pressed over highlighted. A button that is off but held
// down already shows the accent, slightly brighter, with dark text.
CButton::Look CButton::getLook (bool isOn, bool isHighlighted, bool isDown)
{
    if (isOn)
        return { (isHighlighted || isDown) ? Palette::buttonAccent.brighter (0.1f) : Palette::buttonAccent, Palette::dark };

    if (isDown)
        return { Palette::buttonAccent.brighter (0.05f), Palette::dark };

    return { isHighlighted ? Palette::buttonHighlight : Palette::control, Palette::text };
}

void CButton::paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    const auto look = getLook (getToggleState(), shouldDrawButtonAsHighlighted, shouldDrawButtonAsDown);
    // A button 66 wide gets a box from 2.5 to 64.5, which leaves room for the outline.
    const auto box = juce::Rectangle<float> (2.5f, 2.5f, static_cast<float> (getWidth() - 4), static_cast<float> (getHeight() - 4));

    g.setColour (look.fill);
    g.fillRoundedRectangle (box, cornerSize);
    g.setColour (Palette::panel);
    g.drawRoundedRectangle (box, cornerSize, 1.0f);
    g.setColour (look.text);
    g.drawText (getName(), getLocalBounds(), juce::Justification::centred, false);
}

} // namespace cmachine
