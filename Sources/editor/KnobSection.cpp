/*
 * Prepares the editor's middle controls and ties each to one host parameter. The constructor sets
 * ranges, knob looks and render items first and adds the bindings last, so that a binding meets a
 * finished control. Later calls place the controls or, through showPair, switch the spread's knob,
 * label and binding together.
 */
#include "editor/KnobSection.h"

#include "editor/ButtonBinding.h"
#include "editor/ChoiceBinding.h"

namespace cmachine
{

namespace
{
namespace P = ParameterIndex;
} // namespace

KnobSection::KnobSection (CPlugin& processor)
    : bindings (processor)
{
    // Ranges come before bindings because a juce::Slider clips a value set on it to its current
    // range.
    setUpKnobs();
    ControlSetUp::addItems (renderBox, { "min delay", "full delay", "no delay" });

    bindings.add<SliderBinding> (widthKnob, P::width);
    bindings.add<SliderBinding> (curveKnob, P::curvePosition);
    bindings.add<SliderBinding> (reverbKnob, P::reverbLevel);
    bindings.add<ButtonBinding> (reverbOnButton, P::reverbOn);
    bindings.add<ChoiceBinding> (renderBox, P::renderMode);
    // Kept for showPair, which uses it without a null check; the pointer does not own the binding.
    spreadBinding = &bindings.add<SliderBinding> (spreadKnob, P::spread);
}

KnobSection::~KnobSection() = default;

void KnobSection::setUpKnobs()
{
    ControlSetUp::setRangeFromEntry (widthKnob, P::width);
    ControlSetUp::setUpKnob (widthKnob, 2, 1.0);
    widthKnob.setCentredArc (true);

    ControlSetUp::setRangeFromEntry (reverbKnob, P::reverbLevel);
    ControlSetUp::setUpKnob (reverbKnob, 1, 0.0);

    ControlSetUp::setRangeFromEntry (curveKnob, P::curvePosition);
    ControlSetUp::setUpKnob (curveKnob, 2, 0.0);

    ControlSetUp::setRangeFromEntry (spreadKnob, P::spread);
    ControlSetUp::setUpKnob (spreadKnob, 2, 1.0);
    spreadKnob.setCentredArc (true);
}

void KnobSection::showPair (bool pairOn)
{
    spreadBinding->setListening (pairOn);
    spreadKnob.setVisible (pairOn);
    spreadLabel.setVisible (pairOn);
}

// Each knob starts where its label ends: 90 + 22 = 112 in the upper row, 276 + 22 = 298 in the
// lower.
void KnobSection::layOut()
{
    widthLabel.setBounds (400, 90, 58, 22);
    widthKnob.setBounds (400, 112, 58, 80);
    reverbLabel.setBounds (483, 90, 58, 22);
    reverbKnob.setBounds (485, 112, 58, 80);
    reverbOnButton.setBounds (485, 201, 58, 28);
    spreadLabel.setBounds (400, 276, 58, 22);
    spreadKnob.setBounds (400, 298, 58, 80);
    curveLabel.setBounds (485, 276, 58, 22);
    curveKnob.setBounds (485, 298, 58, 80);
    renderBox.setBounds (425, 55, 95, 22);
}

} // namespace cmachine
