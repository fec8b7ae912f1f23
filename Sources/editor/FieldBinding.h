#pragma once

#include "editor/ControlBinding.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace cmachine
{

/** A text field whose typed text is applied when the field loses the focus
    (Return moves the focus on, which makes it lose it). What a typed text
    means, and what the field shows when one of its codes comes, are the
    subclass's. */
class FieldBinding : public ControlBinding,
                     private juce::TextEditor::Listener
{
public:
    ~FieldBinding() override;

protected:
    FieldBinding (juce::TextEditor& field, juce::Component& focusAfterReturn, int slot, ChangeCodeSet codes);

    /** Applies what the user typed, or shows the value again when the text
        means none. */
    virtual void commit (const juce::String& typed) = 0;

    juce::TextEditor& field;

private:
    void textEditorReturnKeyPressed (juce::TextEditor&) override;
    void textEditorFocusLost (juce::TextEditor&) override;

    juce::Component& focusAfterReturn;
};

} // namespace cmachine
