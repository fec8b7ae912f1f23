#include "editor/LayerLevelBinding.h"

#include "core/HostParameterList.h"
#include "editor/LayerFaderLaw.h"

#include <optional>

namespace cmachine
{

namespace
{
/** A level typed into the level field: an optional minus, then digits with
    at most one point among them, at least one a digit. An emptied or
    unfinished entry ("", "-", ".") is no level: read as a number it would be
    0 dB, full level on stage. */
std::optional<float> readTypedLevel (const juce::String& text)
{
    const auto magnitude = text.startsWithChar ('-') ? text.substring (1) : text;
    const auto digits = magnitude.removeCharacters (".");

    if (digits.isEmpty() || ! digits.containsOnly ("0123456789") || magnitude.length() - digits.length() > 1)
        return std::nullopt;

    return static_cast<float> (text.getDoubleValue());
}
} // namespace

LayerLevelBinding::LayerLevelBinding (CPlugin& processor, juce::Slider& faderToBind, juce::TextEditor& fieldToBind,
                                      juce::Component& focusTarget)
    : FieldBinding (fieldToBind, focusTarget, ConsumerSlot::editor, { ChangeCode::layerLevel }),
      fader (faderToBind),
      level (processor, ParameterIndex::layerLevel)
{
    fader.addListener (this);
}

LayerLevelBinding::~LayerLevelBinding()
{
    fader.removeListener (this);
}

void LayerLevelBinding::show()
{
    const auto shown = level.getValue();
    showLevelText (shown);
    fader.setValue (static_cast<double> (LayerFaderLaw::toFader (shown)), juce::dontSendNotification);
}

void LayerLevelBinding::showLevelText (float decibels)
{
    shownLevelText = juce::String (decibels, 1);
    field.setText (shownLevelText);
}

void LayerLevelBinding::sliderValueChanged (juce::Slider*)
{
    const auto decibels = LayerFaderLaw::toDecibels (static_cast<float> (fader.getValue()));
    showLevelText (decibels);
    level.setValue (decibels);
}

void LayerLevelBinding::commit (const juce::String& typed)
{
    // Only an edited text is a new level: the shown one is rounded to one
    // decimal, and writing it back would move the level (and tell the host
    // and the renderer) just because the focus left the field.
    if (typed == shownLevelText)
        return;

    // The typed level is applied as it is; the fader follows it. Without a
    // number the field shows the level again.
    if (const auto typedLevel = readTypedLevel (typed))
        level.setValue (*typedLevel);

    show();
}

} // namespace cmachine
