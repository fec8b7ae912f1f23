#pragma once

#include "editor/BoxLookAndFeel.h"
#include "editor/ControlBindings.h"
#include "editor/EditorLinks.h"
#include "editor/HostRecordingNote.h"
#include "editor/KnobSection.h"
#include "editor/LayerStrip.h"
#include "editor/LinkBar.h"
#include "editor/ObjectBar.h"
#include "editor/OverlayPanels.h"
#include "editor/PositionSection.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <cstdint>
#include <vector>

namespace cmachine
{

class CPlugin;

/** The window of one plug-in instance: the sound object on the position
    surface with its controls around it, its object number, and the renderer's
    address and ports, with a lamp that shows whether the renderer answers and
    a drop-down of the renderers that discovery found. The "ADM" button of the
    top bar, lit while ADM-OSC is on, opens a small panel of its settings over
    the controls.

    The editor is made of parts, each a class of its own with its controls,
    their set-up, their place and their bindings: the position section, the
    object's and the links' parts of the top bar, the knobs, the layer strip
    and the panels that open over them. The controls stay the editor's own
    children, in one order, which is their stacking and focus order.

    The editor takes any size from half to twice its default one, at its
    proportions, by its corner or by the host; the controls keep their bounds
    at the default size, and the editor scales them and its own painting as
    a whole, so that every size is drawn at the screen's own resolution.
    Each instance keeps the size with its saved state.

    The editor keeps no object state. Every edit goes straight into the
    processor's parameters on behalf of the editor (change source 0), through
    a binding; every change made elsewhere reaches the editor as change codes,
    which a timer takes from the editor's two consumer slots, showing again
    only the controls whose bindings follow the codes that came.

    The editor also shows the whole session through what the entry unit hands
    it (EditorLinks::session): the other instances' objects, dimmed, beneath its own
    on the surface (the "others" switch hides them), the object number field
    in the warning colour while another instance has the same number, and,
    from the "obj" label, a list of every instance. It reads the session in
    one step on a refresh, only when the session's revision moved.

    The timer runs every 33 ms while changes come in and drops to 118 ms after
    16 quiet ticks.
*/
class CPluginEditor : public juce::AudioProcessorEditor,
                      public BoxLookAndFeel,
                      public juce::Timer
{
public:
    CPluginEditor (CPlugin& pluginToEdit, const EditorLinks& links);
    ~CPluginEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseUp (const juce::MouseEvent&) override;

    /** One refresh: brings the controls whose change codes are waiting into
        line with the processor, and adapts the timer's rate. */
    void timerCallback() override;

    /** The drop-down of the address field (LinkBar::createRendererMenu). */
    juce::PopupMenu createRendererMenu();

    static constexpr int defaultWidth = 650;
    static constexpr int defaultHeight = 420;
    static constexpr int busyIntervalMs = 33;
    static constexpr int idleIntervalMs = 118;
    static constexpr int quietTicksBeforeIdle = 15;

private:
    void connectParts();
    void addChildrenInOrder();
    void setUpResizing();

    static int widthAt (int size);
    static int heightAt (int size);
    float getContentScale() const;
    void rememberSize (float scale);

    void refresh (bool force);
    ChangeCodeSet getFollowedCodes (int slot) const;
    TakenCodes takeCodes();
    void adaptTimerRate (bool activity);
    bool showSession (bool force);
    void showPairLayout (bool pairOn);

    CPlugin& plugin;
    const EditorLinks links;
    const juce::Image logo;
    // The parts' controls, which the editor's size scales.
    std::vector<juce::Component*> scaledChildren;
    // Set once the editor has its first size: later sizes are the user's or the host's.
    bool remembersSize = false;
    int quietTicks = 0;
    std::uint64_t shownSessionRevision = 0;

    // The parts, the position section first: the fields hand it the focus
    // on Return, which commits them.
    PositionSection position { plugin };
    ObjectBar objectBar { plugin, position.positionSurface };
    LinkBar linkBar { plugin, links, position.positionSurface };
    KnobSection knobs { plugin };
    LayerStrip layerStrip { plugin, position.positionSurface };
    OverlayPanels overlays { plugin, links };
    HostRecordingNote recordingNote { plugin };
    juce::TooltipWindow tooltipWindow;
    juce::ResizableCornerComponent resizer { this, getConstrainer() };
    static constexpr int resizerSize = 18;

    // What the editor itself follows: the whole window repaints when the
    // object's identity changes.
    ControlBindings bindings { plugin };
    const std::vector<ControlBindings*> allBindings { &position.getBindings(), &objectBar.getBindings(), &linkBar.getBindings(),
                                                      &knobs.getBindings(), &layerStrip.getBindings(), &overlays.getBindings(),
                                                      &bindings };
    std::array<ChangeCodeSet, 2> followedCodes {};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CPluginEditor)
};

} // namespace cmachine
