#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

namespace cmachine
{

/** A linear slider drawn in the product's palette: a groove, a grey thumb with
    an accent marker, the value and the name.

    It handles presses and drags itself: a press never moves the value, and a
    drag keeps the thumb at the point where it was grabbed. Double-click and
    the mouse wheel keep juce::Slider's behaviour. The geometry operations
    give the parts' places in the slider's own coordinates; only the linear
    horizontal and vertical styles have any (other styles give empty ones).
*/
class CSlider : public juce::Slider
{
public:
    explicit CSlider (const juce::String& name);
    ~CSlider() override;

    /** Sets the slider's colour ids; subclasses call their own in their constructor. */
    virtual void setupColours();

    virtual juce::Rectangle<int> getTrackBounds() const;
    virtual juce::Rectangle<float> getThumbBounds() const;
    virtual juce::Rectangle<float> getMarkerBounds() const;
    virtual juce::Rectangle<int> getValueTextBounds() const;
    virtual juce::Rectangle<int> getNameTextBounds() const;

    /** The value's place in the range: 0 at its start, 1 at its end. */
    double getProportion() const;

    /** Shows the value with the opposite sign, for quantities whose stored sense
        is the mirror of the one the user reads. */
    void setNegateDisplay (bool shouldNegate)
    {
        negateDisplay = shouldNegate;
        repaint();
    }
    bool isDisplayNegated() const noexcept { return negateDisplay; }

    /** The text that paint writes for the current value. */
    juce::String getDisplayedValueText() const;

    //==============================================================================
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

protected:
    bool isLinearHorizontal() const { return getSliderStyle() == LinearHorizontal; }
    bool isLinearVertical() const { return getSliderStyle() == LinearVertical; }

    /** The proportion that a mouse point stands for, with the thumb's centre
        under the point; none for styles that do not follow the mouse. */
    virtual std::optional<double> proportionAt (juce::Point<int> position) const;

    void fillTrack (juce::Graphics&) const;
    void fillThumbAndMarker (juce::Graphics&) const;

    /** Divides by a span in pixels that a very small slider can make 0 or less. */
    static double perPixel (int pixels, int span) { return static_cast<double> (pixels) / std::max (1, span); }

private:
    double dragOffset = 0.0;
    bool negateDisplay = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CSlider)
};

} // namespace cmachine
