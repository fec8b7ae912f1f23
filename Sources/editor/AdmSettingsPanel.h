#pragma once

#include "editor/CButton.h"
#include "editor/CLabel.h"
#include "editor/CTextEditor.h"
#include "link/AdmConsole.h"
#include "link/AdmSettings.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

namespace cmachine
{

/** The small pop-up panel of the ADM-OSC settings, opened from the top bar:
    the switch that sends and hears ADM-OSC, the target's address and port,
    the port on which ADM-OSC is heard, the switch that bundles what a tick
    sends, and how the output and the input fare. The settings are the
    process's, for every instance, read and set through the ADM-OSC link's
    console (AdmConsole); each field is applied when it loses the focus
    (Return moves the focus away), and a text that is no address or port, or
    settings that the link refuses, bring the field back to what holds. */
class AdmSettingsPanel : public juce::Component,
                         private juce::TextEditor::Listener,
                         private juce::Button::Listener
{
public:
    explicit AdmSettingsPanel (AdmConsole& links);
    ~AdmSettingsPanel() override;

    /** Shows the settings in every field but the one being
        edited, and the status. */
    void refresh();

    /** Only the status lines: they change as datagrams arrive. */
    void refreshStatus();

    void paint (juce::Graphics&) override;
    void resized() override;

    /** The first status line: whether ADM-OSC is on, where it goes and where it is heard. */
    static juce::String describeState (const AdmSettings& settings, const AdmConsole::AdmStatus& status);

    /** The first line's tooltip: why the port is in use, or who relays it; nothing while neither. */
    static juce::String explainState (const AdmSettings& settings, const AdmConsole::AdmStatus& status);

    /** The lines below: what the input dropped, clamped and did not use,
        and what came from strangers. */
    static juce::String describeCounts (const AdmConsole::AdmStatus& status);

    /** A port as the fields take it: plain decimal, 1 to 65535. */
    static std::optional<int> readPort (const juce::String& text);

    static constexpr int panelWidth = 250;
    static constexpr int panelHeight = 158;

private:
    void textEditorReturnKeyPressed (juce::TextEditor&) override;
    void textEditorFocusLost (juce::TextEditor&) override;
    void buttonClicked (juce::Button*) override;

    void commit (juce::TextEditor& field);
    void apply (const AdmSettings& settings);
    void showField (juce::TextEditor& field, const juce::String& text);

    AdmConsole& links;
    CLabel titleLabel { "ADM title", "ADM-OSC" };
    CButton sendButton { "send" };
    CLabel targetLabel { "ADM target label", "target" };
    CTextEditor targetField { "ADM target" };
    CTextEditor targetPortField { "ADM target port" };
    CLabel listenLabel { "ADM listen label", "listen" };
    CTextEditor listenPortField { "ADM listen port" };
    CButton closeButton { "close" };
    CLabel stateLabel { "ADM state", {} };
    CLabel countsLabel { "ADM counts", {} };
    CButton bundleButton { "bundle" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AdmSettingsPanel)
};

} // namespace cmachine
