#pragma once

#include "editor/AdmSettingsPanel.h"
#include "editor/ControlBindings.h"
#include "editor/EditorLinks.h"
#include "editor/SessionListPanel.h"

#include <functional>

namespace cmachine
{

/** The two panels that open over the knobs and the layer strip, under the
    top bar: the ADM-OSC settings and the list of every instance. They share
    their place, so opening one closes the other. Each panel is a component
    of its own; this keeps them apart and up to date while they are open. */
class OverlayPanels
{
public:
    OverlayPanels (CPlugin& processor, const EditorLinks& links);
    ~OverlayPanels();

    /** Places the panels in the editor's coordinates, for its width. */
    void layOut (int width);

    void toggleAdmPanel();
    void toggleSessionList();

    /** Hands the list a new snapshot of the session while it is open. */
    void showSession (const SessionSnapshot& session);

    /** One turn of the editor's timer: the ADM-OSC counts change with
        every datagram dropped, which no code announces. */
    void refreshStatus();

    ControlBindings& getBindings() noexcept { return bindings; }

    AdmSettingsPanel admPanel;
    SessionListPanel sessionList;

private:
    static void toggle (juce::Component& panel, juce::Component& other, const std::function<void()>& open);

    // After the panels, so that the bindings let go of them first.
    ControlBindings bindings;
};

} // namespace cmachine
