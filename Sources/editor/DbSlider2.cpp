/*
 * Lays out and paints a vertical fader whose thumb, marker, scale and mouse mapping share one
 * travel of the height minus 60 pixels. Other styles fall back to CSlider's bounds and ignore the
 * mouse position.
 */
#include "editor/DbSlider2.h"

#include "editor/Palette.h"

namespace cmachine
{

namespace
{
constexpr float scaleLabelSqueeze = 0.5f;
}

DbSlider2::DbSlider2 (const juce::String& name)
    : CSlider (name)
{
}

DbSlider2::~DbSlider2() = default;

juce::Rectangle<int> DbSlider2::getTrackBounds() const
{
    if (isLinearVertical())
        return { (getWidth() - 4) / 2, 15, 4, getHeight() - 50 };

    return CSlider::getTrackBounds();
}

juce::Rectangle<float> DbSlider2::getThumbBounds() const
{
    if (isLinearVertical())
        return { static_cast<float> ((getWidth() - 20) / 2),
                 static_cast<float> (getHeight() - 60) * (1.0f - static_cast<float> (getProportion())),
                 20.0f, 40.0f };

    return CSlider::getThumbBounds();
}

juce::Rectangle<float> DbSlider2::getMarkerBounds() const
{
    // At a height of 270 the marker runs from y = 21 at full to 231 at zero, the heights of the
    // "+12" and "-84" marks. Changing the 60 or the 21 would put it out of step with them.
    if (isLinearVertical())
        return { static_cast<float> ((getWidth() - 20) / 2),
                 static_cast<float> (getHeight() - 60) * (1.0f - static_cast<float> (getProportion())) + 21.0f,
                 20.0f, 2.0f };

    return CSlider::getMarkerBounds();
}

std::optional<double> DbSlider2::proportionAt (juce::Point<int> position) const
{
    // Subtracted from 1 because pixels count downwards while the level grows upwards.
    if (isLinearVertical())
        return 1.0 - perPixel (position.y - 20, getHeight() - 60);

    return std::nullopt;
}

void DbSlider2::paintScale (juce::Graphics& g) const
{
    const auto w = getWidth();

    g.setColour (Palette::text);
    g.setFont (FontHeight::faderScale);

    for (const auto& mark : scale)
    {
        g.fillRect (w - 25, mark.y, 9, 2);
        // The labels are wider than their 12 pixels in some fonts; squeezing
        // them keeps "+12" readable where the default would print "...".
        g.drawFittedText (mark.label, { w - 15, mark.y - 6, 12, 12 }, juce::Justification::centred, 1, scaleLabelSqueeze);
    }
}

void DbSlider2::paint (juce::Graphics& g)
{
    // The thumb comes last, so it covers the track.
    fillTrack (g);
    paintScale (g);
    fillThumbAndMarker (g);
}

} // namespace cmachine
