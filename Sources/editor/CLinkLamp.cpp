/*
 * Draws a round status lamp and builds the text of its tooltip. setState stores the state that
 * paint turns into a disc or a crossed-out ring, while the tooltip comes from the describe
 * callback rather than from that state. describeLink is static and works only on the values passed
 * in.
 */
#include "editor/CLinkLamp.h"

#include "editor/Palette.h"

#include <cmath>

namespace cmachine
{

CLinkLamp::CLinkLamp (const juce::String& name)
    : juce::Component (name)
{
}

CLinkLamp::~CLinkLamp() = default;

void CLinkLamp::setState (State newState)
{
    if (newState == state)
        return;

    state = newState;
    repaint();
}

juce::String CLinkLamp::getTooltip()
{
    return describe != nullptr ? describe() : juce::String();
}

juce::String CLinkLamp::describeLink (State lampState, const juce::String& address, int millisecondsSinceReport,
                                      const juce::String& followedName, const juce::String& followedFrom, bool addressNotFound)
{
    const auto state = describeState (lampState, address, millisecondsSinceReport, addressNotFound);
    // followedFrom alone decides on the second line; a followedName without it shows nowhere.
    return followedFrom.isEmpty() ? state : state + "\nfollowed " + followedName + " here from " + followedFrom;
}

juce::String CLinkLamp::describeState (State lampState, const juce::String& address, int millisecondsSinceReport, bool addressNotFound)
{
    switch (lampState)
    {
        case State::alive:
            // One decimal place is kept here, so 1234 ms reads "1.2 s ago"; the silent text below
            // cuts to whole seconds, so 5900 ms reads "5 s".
            return "renderer " + address + ", last report "
                + juce::String (static_cast<double> (millisecondsSinceReport) / 1000.0, 1) + " s ago";

        case State::silent:
            if (addressNotFound)
                return "no address found for " + address;

            // Must come before the division below, where -1 / 1000 gives 0 and would read as a
            // report just missed.
            if (millisecondsSinceReport < 0)
                return "no report from " + address;

            return "no report from " + address + " for " + juce::String (millisecondsSinceReport / 1000) + " s";

        case State::off:
            break;
    }

    return "OSC off for this object";
}

void CLinkLamp::paint (juce::Graphics& g)
{
    // The margin keeps the ring's stroke, which reaches half a pixel beyond this ellipse, inside
    // the bounds.
    const auto disc = getLocalBounds().toFloat().reduced (1.5f);

    switch (state)
    {
        case State::alive:
            g.setColour (Palette::accent);
            g.fillEllipse (disc);
            break;

        case State::silent:
            g.setColour (Palette::control);
            g.fillEllipse (disc);
            break;

        case State::off:
        {
            // No disc at all: the background shows through a crossed-out ring.
            const auto centre = disc.getCentre();
            // sqrt (0.5) is the sine and cosine of 45 degrees, so the stroke ends on the ring: a
            // disc 12 wide gives a reach of about 4.24.
            const auto reach = disc.getWidth() * 0.5f * std::sqrt (0.5f);
            g.setColour (Palette::thumb);
            g.drawEllipse (disc, 1.0f);
            g.drawLine (centre.x - reach, centre.y + reach, centre.x + reach, centre.y - reach, 1.0f);
            break;
        }
    }
}

} // namespace cmachine
