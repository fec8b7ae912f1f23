/*
 * Turns the pointer's position straight into the slider's value and draws the name. Neither mouse
 * handler calls the base class, so the value follows only the formulas here. The layout functions
 * and handlers branch on the slider style, and a style that is neither linear nor
 * RotaryHorizontalVerticalDrag gets empty bounds and no mouse response.
 */
#include "editor/CBoxSlider.h"

#include "editor/Palette.h"

namespace cmachine
{

CBoxSlider::CBoxSlider (const juce::String& name)
    : CSlider (name)
{
    // In a constructor this virtual call reaches the version of this class, not one from a class
    // derived from it.
    setupColours();
}

CBoxSlider::~CBoxSlider() = default;

void CBoxSlider::setupColours()
{
    setColour (textBoxTextColourId, Palette::text);
    setColour (textBoxBackgroundColourId, Palette::field);
    setColour (textBoxOutlineColourId, Palette::field);
    setColour (thumbColourId, Palette::accent);
    setColour (backgroundColourId, Palette::field);
    setColour (trackColourId, Palette::accent);
    setColour (textBoxHighlightColourId, Palette::background);
}

bool CBoxSlider::isBoxStyle() const
{
    return isLinearVertical() || getSliderStyle() == RotaryHorizontalVerticalDrag;
}

juce::Rectangle<int> CBoxSlider::getTrackBounds() const
{
    if (isLinearHorizontal())
        return { 15, 28, getWidth() - 30, 4 };
    if (isBoxStyle())
        return { 0, 0, getWidth(), getWidth() };
    return {};
}

juce::Rectangle<int> CBoxSlider::getValueTextBounds() const
{
    if (isLinearHorizontal())
        return { getWidth() - 30, 1, 30, 20 };
    if (isBoxStyle())
        return { 0, getHeight() - 20, getWidth(), 20 };
    return {};
}

juce::Rectangle<int> CBoxSlider::getNameTextBounds() const
{
    if (isLinearHorizontal())
        return { 0, 0, 30, 20 };
    if (isBoxStyle())
        return { 0, 0, getWidth(), 20 };
    return {};
}

void CBoxSlider::mouseDown (const juce::MouseEvent& event)
{
    const auto pressed = event.mouseDownPosition.roundToInt();

    if (isLinearHorizontal())
        setValue (pressed.x, juce::sendNotificationAsync);
    else if (isLinearVertical())
        setValue (1 - pressed.y, juce::sendNotificationAsync);
}

// Integer division rounds towards zero: y = -9 still gives 1, y = -10 gives 2 and y = -35 gives 4.
// A press in the rotary style sets nothing; only the drag does.
void CBoxSlider::mouseDrag (const juce::MouseEvent& event)
{
    const auto position = event.getPosition();

    if (isLinearHorizontal())
        setValue (position.x, juce::sendNotificationAsync);
    else if (isBoxStyle())
        setValue (1 - position.y / pixelsPerStep, juce::sendNotificationAsync);
}

void CBoxSlider::paint (juce::Graphics& g)
{
    g.setColour (Palette::text);
    g.setFont (FontHeight::sliderName);
    g.drawFittedText (getName(), getNameTextBounds(), juce::Justification::centred, 1);
}

} // namespace cmachine
