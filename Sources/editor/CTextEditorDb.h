#pragma once

#include "core/ParameterRanges.h"
#include "editor/CTextEditor.h"

namespace cmachine
{

/** The entry field of a level in decibels: up to 5 of "-.0123456789", centred.

    A level typed outside -84..12 is replaced by the limit it passed as soon as
    the field repaints, even while it is being edited, so the field never
    shows a level that cannot be applied.
*/
class CTextEditorDb : public CTextEditor
{
public:
    explicit CTextEditorDb (const juce::String& name);
    ~CTextEditorDb() override;

    void paint (juce::Graphics&) override;

    static constexpr int maximumLength = 5;
    static constexpr const char* allowedCharacters = "-.0123456789";
    static constexpr int lowestLevel = static_cast<int> (ParameterRanges::lowestLevel);
    static constexpr int highestLevel = static_cast<int> (ParameterRanges::highestLevel);

private:
    void limitTypedLevel();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CTextEditorDb)
};

} // namespace cmachine
