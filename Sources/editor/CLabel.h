#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace cmachine
{

/** A centred caption in the palette's light text colour. */
class CLabel : public juce::Label
{
public:
    CLabel (const juce::String& name, const juce::String& labelText);
    ~CLabel() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CLabel)
};

} // namespace cmachine
