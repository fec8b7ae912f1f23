/*
 * Draws a linear slider and turns mouse presses and drags into values. The geometry methods
 * recompute every rectangle from the current size and value, and painting and hit testing share
 * the same pixel layout, so a change to the thumb's size or travel has to be made in both. A press
 * stores the grab offset that the following drags add to the pointer's proportion. Styles other
 * than linear horizontal and vertical get empty rectangles and ignore the mouse.
 */
#include "editor/CSlider.h"

#include "editor/Palette.h"

namespace cmachine
{

namespace
{
constexpr float thumbCornerSize = 3.0f;
}

CSlider::CSlider (const juce::String& name)
    : juce::Slider (name)
{
    // During construction this virtual call reaches only this class's version, so an override in a
    // subclass does not run here.
    setupColours();
}

CSlider::~CSlider() = default;

void CSlider::setupColours()
{
    setColour (textBoxTextColourId, Palette::text);
    setColour (textBoxBackgroundColourId, Palette::background);
    setColour (textBoxOutlineColourId, Palette::background);
    setColour (thumbColourId, Palette::accent);
    setColour (backgroundColourId, Palette::field);
    setColour (trackColourId, Palette::accent);
    setColour (textBoxHighlightColourId, Palette::background);
}

//==============================================================================
double CSlider::getProportion() const
{
    const auto span = getMaximum() - getMinimum();
    // An empty range would divide by zero, so it counts as the start.
    return span > 0.0 ? (getValue() - getMinimum()) / span : 0.0;
}

juce::Rectangle<int> CSlider::getTrackBounds() const
{
    const auto w = getWidth(), h = getHeight();

    // The groove runs 5 pixels past the thumb centre's travel at both ends: the centre moves from
    // 20 to w - 20, the groove from 15 to w - 15.
    if (isLinearHorizontal())
        return { 15, 28, w - 30, 4 };
    if (isLinearVertical())
        return { (w - 4) / 2, 35, 4, h - 70 };
    return {};
}

juce::Rectangle<float> CSlider::getThumbBounds() const
{
    const auto w = getWidth(), h = getHeight();
    const auto p = static_cast<float> (getProportion());

    if (isLinearHorizontal())
        return { static_cast<float> (w - 40) * p, 20.0f, 40.0f, 20.0f };
    // The top 20 pixels hold the name and the bottom 20 the value, and y grows downwards, hence 1
    // - p. With h = 180, the maximum puts the thumb at 20 to 60 and the minimum at 120 to 160.
    if (isLinearVertical())
        return { static_cast<float> ((w - 20) / 2), static_cast<float> (h - 80) * (1.0f - p) + 20.0f, 20.0f, 40.0f };
    return {};
}

juce::Rectangle<float> CSlider::getMarkerBounds() const
{
    const auto w = getWidth(), h = getHeight();
    const auto p = static_cast<float> (getProportion());

    // The offset of 19 centres the 2-pixel marker on the 40-pixel thumb.
    if (isLinearHorizontal())
        return { static_cast<float> (w - 40) * p + 19.0f, 20.0f, 2.0f, 20.0f };
    if (isLinearVertical())
        return { static_cast<float> ((w - 20) / 2), static_cast<float> (h - 80) * (1.0f - p) + 39.0f, 20.0f, 2.0f };
    return {};
}

juce::Rectangle<int> CSlider::getValueTextBounds() const
{
    const auto w = getWidth(), h = getHeight();

    if (isLinearHorizontal())
        return { w - 35, 1, 35, 20 };
    if (isLinearVertical())
        return { 0, h - 20, w, 20 };
    return {};
}

juce::Rectangle<int> CSlider::getNameTextBounds() const
{
    if (isLinearHorizontal())
        return { 0, 0, 30, 20 };
    if (isLinearVertical())
        return { 0, 0, getWidth(), 20 };
    return {};
}

//==============================================================================
std::optional<double> CSlider::proportionAt (juce::Point<int> position) const
{
    // Inverts the thumb's placement: 20 is half its length. At width 240, x = 120 gives 100 / 200
    // = 0.5. Points beyond the travel give results outside 0 to 1.
    if (isLinearHorizontal())
        return perPixel (position.x - 20, getWidth() - 40);

    if (isLinearVertical())
        return 1.0 - perPixel (position.y - 40, getHeight() - 80);

    return std::nullopt;
}

void CSlider::mouseDown (const juce::MouseEvent& event)
{
    // Remember where on the thumb it was grabbed, so that the drag that follows
    // moves the thumb with the pointer instead of snapping its centre there.
    if (const auto pressed = proportionAt (event.mouseDownPosition.roundToInt()))
        dragOffset = getProportion() - *pressed;
}

void CSlider::mouseDrag (const juce::MouseEvent& event)
{
    // Grabbing at 0.55 with the value at 0.5 stores -0.05, so dragging to 0.65 sets 0.6. setValue
    // limits results beyond the range.
    if (const auto dragged = proportionAt (event.getPosition()))
        setValue (getMinimum() + (getMaximum() - getMinimum()) * (*dragged + dragOffset), juce::sendNotificationAsync);
}

//==============================================================================
juce::String CSlider::getDisplayedValueText() const
{
    // Adding 0 turns a negated zero into a plain one, which prints without a sign.
    const auto shown = (negateDisplay ? -getValue() : getValue()) + 0.0;
    return juce::String (shown, 2);
}

void CSlider::fillTrack (juce::Graphics& g) const
{
    g.setColour (Palette::track);
    g.fillRect (getTrackBounds());
}

void CSlider::fillThumbAndMarker (juce::Graphics& g) const
{
    g.setColour (Palette::thumb);
    g.fillRoundedRectangle (getThumbBounds(), thumbCornerSize);
    g.setColour (Palette::accent);
    g.fillRect (getMarkerBounds());
}

void CSlider::paint (juce::Graphics& g)
{
    // The groove goes first because the thumb has to cover it.
    fillTrack (g);
    fillThumbAndMarker (g);

    g.setColour (Palette::text);
    g.setFont (FontHeight::sliderValue);
    g.drawFittedText (getDisplayedValueText(), getValueTextBounds(), juce::Justification::centred, 1);
    g.setFont (FontHeight::sliderName);
    g.drawFittedText (getName(), getNameTextBounds(), juce::Justification::centred, 1);
}

} // namespace cmachine
