#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace cmachine
{

/** A combo box in the palette's colours whose list opens on a press only:
    dragging across it never opens the list. */
class CComboBox : public juce::ComboBox
{
public:
    explicit CComboBox (const juce::String& name);
    ~CComboBox() override;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CComboBox)
};

} // namespace cmachine
