#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace cmachine
{

/** A one-line entry field for numbers and dotted addresses: up to 16 of the
    characters ".0123456789", centred at the top, in the palette's field colours.
    Return does not start a new line; the owner listens for it. */
class CTextEditor : public juce::TextEditor
{
public:
    explicit CTextEditor (const juce::String& name);
    ~CTextEditor() override;

    static constexpr int maximumLength = 16;
    static constexpr const char* allowedCharacters = ".0123456789";

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CTextEditor)
};

} // namespace cmachine
