#pragma once

#include "editor/CSlider.h"

namespace cmachine
{

/** A rotary knob: a grey disc with a 270 degree groove, an accent arc up to the
    value and a pointer. It keeps juce::Slider's mouse handling, so drags send
    the usual drag notifications. The drawing uses the knob's width only and
    starts at its top-left corner, leaving the space below for the text box.

    Angles are in radians, 0 at twelve o'clock and growing clockwise.
*/
class CKnob : public CSlider
{
public:
    explicit CKnob (const juce::String& name);
    ~CKnob() override;

    void setupColours() override;

    /** Draws the value arc from twelve o'clock instead of from the groove's
        start, for quantities whose neutral value sits in the middle. */
    void setCentredArc (bool shouldStartAtTop)
    {
        centredArc = shouldStartAtTop;
        repaint();
    }
    bool hasCentredArc() const noexcept { return centredArc; }

    /** Where the value arc ends and the pointer points. */
    virtual float getValueAngle() const;

    /** Where the value arc starts. */
    virtual float getArcStartAngle() const;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    static constexpr float grooveStart = 1.25f * juce::MathConstants<float>::pi;
    static constexpr float grooveEnd = 2.75f * juce::MathConstants<float>::pi;
    static constexpr float grooveSweep = grooveEnd - grooveStart;

protected:
    juce::Point<float> getCentre() const;
    float getArcRadius() const;

private:
    void fillDisc (juce::Graphics&, float diameterShare) const;
    void strokeArc (juce::Graphics&, float fromAngle, float toAngle) const;
    void strokePointer (juce::Graphics&) const;

    bool centredArc = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CKnob)
};

} // namespace cmachine
