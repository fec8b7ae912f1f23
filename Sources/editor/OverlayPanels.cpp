/*
 * Keeps at most one of two overlay panels open and feeds the open one. Both toggles go through one
 * shared routine, which differs only in how the panel is opened. Updates that arrive while a panel
 * is hidden are dropped, so opening has to bring it up to date.
 */
#include "editor/OverlayPanels.h"

#include "core/CPlugin.h"

namespace cmachine
{

OverlayPanels::OverlayPanels (CPlugin& processor, const EditorLinks& links)
    : admPanel (links.adm),
      sessionList (links.session, processor),
      bindings (processor)
{
    // The ADM-OSC settings are the process's: another editor or a restored
    // session may have changed them.
    bindings.follow (ConsumerSlot::editor, { ChangeCode::linkState, ChangeCode::oscSwitch }, [this] {
        if (admPanel.isVisible())
            admPanel.refresh();
    });
}

OverlayPanels::~OverlayPanels() = default;

void OverlayPanels::layOut (int width)
{
    admPanel.setBounds (width - AdmSettingsPanel::panelWidth - 10, 45, AdmSettingsPanel::panelWidth, AdmSettingsPanel::panelHeight);
    sessionList.setBounds (width - SessionListPanel::panelWidth - 10, 45, SessionListPanel::panelWidth, SessionListPanel::panelHeight);
}

void OverlayPanels::toggleAdmPanel()
{
    toggle (admPanel, sessionList, [this] {
        // Refreshed before it is shown, because the binding skips the panel while it is hidden.
        admPanel.refresh();
        admPanel.setVisible (true);
    });
}

void OverlayPanels::toggleSessionList()
{
    toggle (sessionList, admPanel, [this] { sessionList.open(); });
}

// With the settings open, a call for the list hides the settings and opens the list; a second call
// for the list only closes it. The open function must make the panel visible itself, as nothing
// here does.
void OverlayPanels::toggle (juce::Component& panel, juce::Component& other, const std::function<void()>& open)
{
    if (panel.isVisible())
    {
        panel.setVisible (false);
        return;
    }

    // The two panels share their place.
    other.setVisible (false);
    open();
}

void OverlayPanels::showSession (const SessionSnapshot& session)
{
    if (sessionList.isVisible())
        sessionList.show (session);
}

void OverlayPanels::refreshStatus()
{
    if (admPanel.isVisible())
        admPanel.refreshStatus();
}

} // namespace cmachine
