#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace cmachine
{

/** The arrow at the end of a text field that opens a list of choices for it,
    drawn as the arrow part of a combo box: the field's grey with the accent
    arrow. The owner opens the list when it is clicked. */
class CDropDownButton : public juce::Button
{
public:
    explicit CDropDownButton (const juce::String& name);
    ~CDropDownButton() override;

    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CDropDownButton)
};

} // namespace cmachine
