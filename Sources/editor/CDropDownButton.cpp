/*
 * Paints a flat button whose fill depends on the mouse state alone, with an open line stroked over
 * it as the arrow.
 */
#include "editor/CDropDownButton.h"

#include "editor/Palette.h"

namespace cmachine
{

CDropDownButton::CDropDownButton (const juce::String& name)
    : juce::Button (name)
{
}

CDropDownButton::~CDropDownButton() = default;

void CDropDownButton::paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    g.fillAll (shouldDrawButtonAsHighlighted || shouldDrawButtonAsDown ? Palette::buttonHighlight : Palette::field);

    // A chevron a little below the middle, as the combo boxes draw theirs.
    const auto area = getLocalBounds().toFloat().withSizeKeepingCentre (7.0f, 4.0f).translated (0.0f, 1.0f);
    juce::Path arrow;
    // In a 12 by 22 button the line runs from (2.5, 10) to (6, 14) and up to (9.5, 10).
    arrow.startNewSubPath (area.getTopLeft());
    arrow.lineTo (area.getCentreX(), area.getBottom());
    arrow.lineTo (area.getTopRight());

    g.setColour (Palette::accent);
    g.strokePath (arrow, juce::PathStrokeType (2.0f));
}

} // namespace cmachine
