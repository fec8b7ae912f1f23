#include "editor/CKnob.h"

#include "editor/Palette.h"

namespace cmachine
{

namespace
{
constexpr float lineThickness = 2.0f;
constexpr float outerDiscShare = 0.62f;
constexpr float innerDiscShare = 0.5f;
} // namespace

CKnob::CKnob (const juce::String& name)
    : CSlider (name)
{
    setupColours();
}

CKnob::~CKnob() = default;

void CKnob::setupColours()
{
    setColour (textBoxTextColourId, Palette::text);
    setColour (textBoxBackgroundColourId, Palette::field);
    setColour (thumbColourId, Palette::accent);
    setColour (backgroundColourId, Palette::panel);
    setColour (trackColourId, Palette::accent);
    setColour (textBoxOutlineColourId, Palette::field);
    setColour (textBoxHighlightColourId, Palette::background);
    setColour (rotarySliderOutlineColourId, Palette::control);
    setColour (rotarySliderFillColourId, Palette::accent);
}

//==============================================================================
float CKnob::getValueAngle() const
{
    // The share is taken of the range's larger end, which is the range itself
    // for the knobs' ranges starting at 0.
    const auto largerEnd = std::max (getMinimum(), getMaximum());
    const auto share = largerEnd > 0.0 ? static_cast<float> (getValue() / largerEnd) : 0.0f;
    return grooveStart + share * grooveSweep;
}

float CKnob::getArcStartAngle() const
{
    return centredArc ? juce::MathConstants<float>::twoPi : grooveStart;
}

juce::Point<float> CKnob::getCentre() const
{
    const auto half = static_cast<float> (getWidth()) * 0.5f;
    return { half, half };
}

float CKnob::getArcRadius() const
{
    return static_cast<float> (getWidth() - 4) * 0.5f;
}

//==============================================================================
// Knobs keep juce::Slider's dragging, with its drag notifications, rather than
// the grab-point protocol of the linear sliders.
void CKnob::mouseDown (const juce::MouseEvent& event) { juce::Slider::mouseDown (event); }
void CKnob::mouseDrag (const juce::MouseEvent& event) { juce::Slider::mouseDrag (event); }

void CKnob::fillDisc (juce::Graphics& g, float diameterShare) const
{
    const auto diameter = static_cast<float> (getWidth()) * diameterShare;
    g.setColour (Palette::control);
    g.fillEllipse (juce::Rectangle<float> (diameter, diameter).withCentre (getCentre()));
}

void CKnob::strokeArc (juce::Graphics& g, float fromAngle, float toAngle) const
{
    // An arc without length would still leave a dot where the caps meet.
    if (juce::approximatelyEqual (fromAngle, toAngle))
        return;

    const auto centre = getCentre();
    const auto radius = getArcRadius();
    juce::Path arc;
    arc.addCentredArc (centre.x, centre.y, radius, radius, 0.0f, fromAngle, toAngle, true);
    g.strokePath (arc, juce::PathStrokeType (lineThickness));
}

void CKnob::strokePointer (juce::Graphics& g) const
{
    const auto radius = getArcRadius();
    const auto centre = getCentre();
    juce::Path pointer;
    pointer.addRectangle (-1.0f, -radius, 1.0f, radius);
    pointer.applyTransform (juce::AffineTransform::rotation (getValueAngle()).translated (centre));
    g.strokePath (pointer, juce::PathStrokeType (lineThickness));
}

void CKnob::paint (juce::Graphics& g)
{
    fillDisc (g, outerDiscShare);

    g.setColour (Palette::track);
    strokeArc (g, grooveStart, grooveEnd);

    g.setColour (Palette::accent);
    strokeArc (g, getArcStartAngle(), getValueAngle());
    strokePointer (g);

    // The inner disc covers the pointer's inner half, leaving a tick at the rim.
    fillDisc (g, innerDiscShare);
}

} // namespace cmachine
