#pragma once

#include "editor/CSlider.h"

namespace cmachine
{

/** The layer-level fader: a vertical CSlider with a longer groove and a fixed
    decibel scale beside it, and no value or name text (the editor shows the
    level in a text field of its own).

    The scale marks sit where the editor's fader law puts those levels on a
    fader 270 pixels high, which is the fader's height in the editor. Only the
    vertical style follows the mouse.
*/
class DbSlider2 : public CSlider
{
public:
    explicit DbSlider2 (const juce::String& name);
    ~DbSlider2() override;

    juce::Rectangle<int> getTrackBounds() const override;
    juce::Rectangle<float> getThumbBounds() const override;
    juce::Rectangle<float> getMarkerBounds() const override;

    void paint (juce::Graphics&) override;

    struct ScaleMark
    {
        const char* label;
        int y;
    };

    static constexpr ScaleMark scale[] { { "+12", 21 }, { "0", 70 }, { "-12", 113 }, { "-24", 149 }, { "-36", 178 }, { "-48", 201 }, { "-60", 218 }, { "-84", 231 } };

protected:
    std::optional<double> proportionAt (juce::Point<int> position) const override;

private:
    void paintScale (juce::Graphics&) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DbSlider2)
};

} // namespace cmachine
