#include "editor/FieldBinding.h"

namespace cmachine
{

FieldBinding::FieldBinding (juce::TextEditor& fieldToBind, juce::Component& focusTarget, int slot, ChangeCodeSet codes)
    : ControlBinding (slot, codes),
      field (fieldToBind),
      focusAfterReturn (focusTarget)
{
    field.addListener (this);
}

FieldBinding::~FieldBinding()
{
    field.removeListener (this);
}

void FieldBinding::textEditorReturnKeyPressed (juce::TextEditor&)
{
    // Taking the focus away makes the field lose it, which commits the text.
    focusAfterReturn.grabKeyboardFocus();
}

void FieldBinding::textEditorFocusLost (juce::TextEditor&)
{
    commit (field.getText());
}

} // namespace cmachine
