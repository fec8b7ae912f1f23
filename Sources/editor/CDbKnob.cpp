/*
 * Bends the angle at which CKnob's arc and pointer end, and letters the finished knob.
 */
#include "editor/CDbKnob.h"

#include "editor/Palette.h"

namespace cmachine
{

CDbKnob::CDbKnob (const juce::String& name)
    : CKnob (name)
{
}

CDbKnob::~CDbKnob() = default;

float CDbKnob::getValueAngle() const
{
    const auto share = static_cast<float> (getProportion());
    return grooveStart + share * share * grooveSweep;
}

float CDbKnob::getArcStartAngle() const
{
    // The centred-arc switch has no effect here.
    return grooveStart;
}

void CDbKnob::paint (juce::Graphics& g)
{
    // The base goes first, as its discs would cover the text.
    CKnob::paint (g);

    g.setColour (Palette::text);
    g.drawText ("dB", juce::Rectangle<float> (20.0f, 20.0f).withCentre (getCentre()), juce::Justification::centred, true);
}

} // namespace cmachine
