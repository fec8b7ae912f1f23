#pragma once

#include "editor/FieldBinding.h"
#include "editor/ParameterBinding.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace cmachine
{

/** The layer level, shown twice: by the fader, through the fader law, and
    in decibels by the field below it. Moving the fader writes its level and
    shows it in the field; a level typed into the field is applied as typed
    when the field loses the focus (Return moves the focus on), and the fader
    follows. Both show the level again when its code comes to slot 0. */
class LayerLevelBinding : public FieldBinding,
                          private juce::Slider::Listener
{
public:
    LayerLevelBinding (CPlugin& processor, juce::Slider& fader, juce::TextEditor& field, juce::Component& focusAfterReturn);
    ~LayerLevelBinding() override;

    void show() override;

private:
    void sliderValueChanged (juce::Slider*) override;
    void commit (const juce::String& typed) override;
    void showLevelText (float level);

    juce::Slider& fader;
    ParameterBinding level;
    juce::String shownLevelText; // the field's text as the binding last wrote it
};

} // namespace cmachine
