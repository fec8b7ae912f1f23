#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace cmachine
{

/** LookAndFeel_V3 with large text in combo boxes and their popup lists. */
class BoxLookAndFeel : public juce::LookAndFeel_V3
{
public:
    BoxLookAndFeel() = default;

    juce::Font getPopupMenuFont() override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;

    static constexpr float fontHeight = 25.0f;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BoxLookAndFeel)
};

} // namespace cmachine
