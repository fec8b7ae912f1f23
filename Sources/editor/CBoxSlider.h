#pragma once

#include "editor/CSlider.h"

namespace cmachine
{

/** A number box: the name above and juce::Slider's editable text box below.

    Dragging sets the value from the pointer's place rather than moving it by a
    distance: in the rotary and vertical styles a drag inside the box gives 1,
    and every 10 pixels above the box's top edge count one more.
*/
class CBoxSlider : public CSlider
{
public:
    explicit CBoxSlider (const juce::String& name);
    ~CBoxSlider() override;

    void setupColours() override;
    juce::Rectangle<int> getTrackBounds() const override;
    juce::Rectangle<int> getValueTextBounds() const override;
    juce::Rectangle<int> getNameTextBounds() const override;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    static constexpr int pixelsPerStep = 10;

private:
    bool isBoxStyle() const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CBoxSlider)
};

} // namespace cmachine
