#pragma once

#include "editor/CButton.h"

namespace cmachine
{

/** A stepping arrow ("<" or ">"): its name in bold accent on a dark box. The
    pressed and highlighted states look the same as the plain one. */
class CAvanceButton : public CButton
{
public:
    explicit CAvanceButton (const juce::String& name);
    ~CAvanceButton() override;

    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CAvanceButton)
};

} // namespace cmachine
