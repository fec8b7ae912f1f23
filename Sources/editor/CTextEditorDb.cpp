#include "editor/CTextEditorDb.h"

namespace cmachine
{

CTextEditorDb::CTextEditorDb (const juce::String& name)
    : CTextEditor (name)
{
    setInputRestrictions (maximumLength, allowedCharacters);
    setJustification (juce::Justification::centred);
}

CTextEditorDb::~CTextEditorDb() = default;

void CTextEditorDb::limitTypedLevel()
{
    // Text that is no number yet ("-", "") reads as 0, which is in range.
    const auto level = getText().getDoubleValue();

    if (level > highestLevel)
        setText (juce::String (highestLevel));
    else if (level < lowestLevel)
        setText (juce::String (lowestLevel));
}

void CTextEditorDb::paint (juce::Graphics& g)
{
    limitTypedLevel();
    CTextEditor::paint (g);
}

} // namespace cmachine
