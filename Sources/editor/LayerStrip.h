#pragma once

#include "core/HostParameterList.h"
#include "editor/CBoxSlider.h"
#include "editor/CButton.h"
#include "editor/CTextEditorDb.h"
#include "editor/ControlBindings.h"
#include "editor/ControlSetUp.h"
#include "editor/DbSlider2.h"

namespace cmachine
{

/** The layer strip on the right of the editor: the layer number, the layer
    level as a fader and as a field in decibels, and the layer's switch.
    All three follow every change, host automation included. */
class LayerStrip
{
public:
    LayerStrip (CPlugin& processor, juce::Component& focusAfterEntry);
    ~LayerStrip();

    /** Places the controls in the editor's coordinates, for its width. */
    void layOut (int width, int margin, int surfaceSize);

    ControlBindings& getBindings() noexcept { return bindings; }

    DbSlider2 layerLevelFader { ControlSetUp::entryName (ParameterIndex::layerLevel) };
    CTextEditorDb layerLevelText { "layerSliderDisplay" };
    CBoxSlider layerNumberBox { "layer" };
    CButton layerOnButton { "on" };

private:
    // After the controls, so that the bindings let go of them first.
    ControlBindings bindings;
};

} // namespace cmachine
