/*
 * Configures a one-line entry field entirely in its constructor. CTextEditorDb runs this first,
 * then replaces the restrictions and the justification with its own.
 */
#include "editor/CTextEditor.h"

#include "editor/Palette.h"

namespace cmachine
{

CTextEditor::CTextEditor (const juce::String& name)
    : juce::TextEditor (name)
{
    setMultiLine (false);
    setReturnKeyStartsNewLine (false);
    setCaretVisible (true);
    // These names mean this class's constants, even while a derived field is being built.
    setInputRestrictions (maximumLength, allowedCharacters);
    setJustification (juce::Justification::centredTop);
    setFont (juce::Font (FontHeight::textField));

    setColour (backgroundColourId, Palette::field);
    setColour (textColourId, Palette::text);
    setColour (outlineColourId, Palette::field);
    setColour (focusedOutlineColourId, Palette::text);
    setColour (highlightedTextColourId, Palette::text);
    setColour (highlightColourId, Palette::background);
}

CTextEditor::~CTextEditor() = default;

} // namespace cmachine
