/*
 * Sets up the layer's number, level and switch, then binds them to their parameters. The level has
 * one binding for two controls, since the fader holds a warped value and the field holds decibels.
 * On layout the fader takes up the surface's height, and the field and switch move down with it.
 */
#include "editor/LayerStrip.h"

#include "editor/ButtonBinding.h"
#include "editor/LayerFaderLaw.h"
#include "editor/LayerLevelBinding.h"
#include "editor/SliderBinding.h"

namespace cmachine
{

namespace
{
namespace P = ParameterIndex;
} // namespace

LayerStrip::LayerStrip (CPlugin& processor, juce::Component& focusAfterEntry)
    : bindings (processor)
{
    // 0 dB lies 84/96 = 0.875 up the level's range; squared, that is 0.765625 of the fader's
    // travel, so -84 + 73.5 = -10.5.
    const auto zeroDecibelsOnFader = static_cast<double> (LayerFaderLaw::toFader (0.0f));

    ControlSetUp::setRangeFromEntry (layerLevelFader, P::layerLevel);
    ControlSetUp::setUpSlider (layerLevelFader, juce::Slider::LinearVertical, juce::Slider::NoTextBox, 40, 20, zeroDecibelsOnFader);
    layerLevelFader.setNumDecimalPlacesToDisplay (1);

    ControlSetUp::setRangeFromEntry (layerNumberBox, P::layerNumber);
    ControlSetUp::setUpSlider (layerNumberBox, juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::TextBoxBelow, 50, 20, 1.0);

    // The fader's value has to pass through LayerFaderLaw: read as decibels, its -10.5 would not
    // mean 0 dB.
    bindings.add<LayerLevelBinding> (layerLevelFader, layerLevelText, focusAfterEntry);
    bindings.add<SliderBinding> (layerNumberBox, P::layerNumber);
    bindings.add<ButtonBinding> (layerOnButton, P::layerOn, ConsumerSlot::editor);
}

LayerStrip::~LayerStrip() = default;

void LayerStrip::layOut (int width, int m, int s)
{
    layerNumberBox.setBounds (width - m - 67, 47, 60, 50);
    layerLevelFader.setBounds (width - m - 68, 102, 60, s + 10);
    layerLevelText.setBounds (width - m - 64, s + 97, 54, 20);
    layerOnButton.setBounds (width - m - 68, s + 122, 60, 30);
}

} // namespace cmachine
