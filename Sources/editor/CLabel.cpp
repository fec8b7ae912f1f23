/*
 * Sets the caption's look once, at construction, so an owner can still change the font or
 * justification afterwards.
 */
#include "editor/CLabel.h"

#include "editor/Palette.h"

namespace cmachine
{

CLabel::CLabel (const juce::String& name, const juce::String& labelText)
    : juce::Label (name, labelText)
{
    setFont (juce::Font (FontHeight::label));
    setColour (textColourId, Palette::text);
    setJustificationType (juce::Justification::centred);
}

CLabel::~CLabel() = default;

} // namespace cmachine
