/*
 * Places two buttons and a field side by side, cutting shares of the width to whole pixels.
 */
#include "editor/CDigital.h"

namespace cmachine
{

CDigital::CDigital (const juce::String& name)
    : juce::Component (name)
{
    addAndMakeVisible (field);
    addAndMakeVisible (incButton);
    addAndMakeVisible (decButton);
}

CDigital::~CDigital() = default;

void CDigital::resized()
{
    const auto w = static_cast<double> (getWidth());
    const auto h = getHeight();
    // At a width of 75 this gives 20, and the field runs from 22 to 55.
    const auto buttonWidth = static_cast<int> (0.275 * w);

    decButton.setBounds (0, 0, buttonWidth, h - 1);
    field.setBounds (2 + buttonWidth, 6, static_cast<int> (0.45 * w), h - 10);
    incButton.setBounds (3 + static_cast<int> (0.725 * w), 0, buttonWidth, h - 1);
}

} // namespace cmachine
