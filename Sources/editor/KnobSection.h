#pragma once

#include "core/HostParameterList.h"
#include "editor/CButton.h"
#include "editor/CComboBox.h"
#include "editor/CDbKnob.h"
#include "editor/CKnob.h"
#include "editor/CLabel.h"
#include "editor/ControlBindings.h"
#include "editor/ControlSetUp.h"
#include "editor/SliderBinding.h"

namespace cmachine
{

/** The knob block in the middle of the editor: width, reverb level with its
    switch, curve position, the spread of a pair, and the render mode above
    them. The spread only matters for a pair: it is shown, and writes, only
    while the pair is on. */
class KnobSection
{
public:
    explicit KnobSection (CPlugin& processor);
    ~KnobSection();

    /** Places the controls in the editor's coordinates. */
    void layOut();

    /** Shows the spread with its label while the pair is on. */
    void showPair (bool pairOn);

    ControlBindings& getBindings() noexcept { return bindings; }

    CKnob widthKnob { ControlSetUp::entryName (ParameterIndex::width) };
    CLabel widthLabel { "width", "width" };
    CDbKnob reverbKnob { ControlSetUp::entryName (ParameterIndex::reverbLevel) };
    CLabel reverbLabel { "reverb", "reverb" };
    CKnob curveKnob { ControlSetUp::entryName (ParameterIndex::curvePosition) };
    CLabel curveLabel { "curve pos", "curve pos" };
    CKnob spreadKnob { ControlSetUp::entryName (ParameterIndex::spread) };
    CLabel spreadLabel { "spread", "spread" };
    CComboBox renderBox { "render" };
    CButton reverbOnButton { "on" };

private:
    void setUpKnobs();

    // After the controls, so that the bindings let go of them first.
    ControlBindings bindings;
    SliderBinding* spreadBinding = nullptr;
};

} // namespace cmachine
