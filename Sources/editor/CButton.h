#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace cmachine
{

/** A toggle button drawn as a rounded box with its name inside: grey when off,
    lit in the button accent when on. A click toggles it. */
class CButton : public juce::ToggleButton
{
public:
    explicit CButton (const juce::String& name);
    ~CButton() override;

    /** The fill and text colours for a state of the button. */
    struct Look
    {
        juce::Colour fill, text;
    };

    static Look getLook (bool isOn, bool isHighlighted, bool isDown);

    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    static constexpr float cornerSize = 4.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CButton)
};

} // namespace cmachine
