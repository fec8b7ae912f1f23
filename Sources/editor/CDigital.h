#pragma once

#include "editor/CAvanceButton.h"
#include "editor/CTextEditor.h"

namespace cmachine
{

/** A number field between a "<" and a ">" button. It draws nothing itself and
    does no stepping: its owner listens to the field and to both buttons. */
class CDigital : public juce::Component
{
public:
    explicit CDigital (const juce::String& name);
    ~CDigital() override;

    CTextEditor& getField() noexcept { return field; }
    CAvanceButton& getIncrementButton() noexcept { return incButton; }
    CAvanceButton& getDecrementButton() noexcept { return decButton; }

    void resized() override;

private:
    CTextEditor field { {} };
    CAvanceButton incButton { ">" };
    CAvanceButton decButton { "<" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CDigital)
};

} // namespace cmachine
