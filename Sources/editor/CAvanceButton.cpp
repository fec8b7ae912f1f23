/*
 * Paints the name centred over the whole dark area. The toggle state is not consulted either, so a
 * click that toggles the button leaves its picture unchanged.
 */
#include "editor/CAvanceButton.h"

#include "editor/Palette.h"

namespace cmachine
{

CAvanceButton::CAvanceButton (const juce::String& name)
    : CButton (name)
{
}

CAvanceButton::~CAvanceButton() = default;

void CAvanceButton::paintButton (juce::Graphics& g, bool, bool)
{
    g.fillAll (Palette::dark);
    g.setColour (Palette::buttonAccent);
    g.setFont (juce::Font (juce::Font::getDefaultSansSerifFontName(), "Bold", FontHeight::arrow));
    g.drawText (getName(), getLocalBounds(), juce::Justification::centred, true);
}

} // namespace cmachine
