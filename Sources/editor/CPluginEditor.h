#pragma once

#include "core/ChangeCodeSet.h"
#include "discovery/RemoteEntry.h"
#include "editor/AdmSettingsPanel.h"
#include "editor/BoxLookAndFeel.h"
#include "editor/CBoxSlider.h"
#include "editor/CButton.h"
#include "editor/CComboBox.h"
#include "editor/CDbKnob.h"
#include "editor/CDigital.h"
#include "editor/CDropDownButton.h"
#include "editor/CKnob.h"
#include "editor/CLabel.h"
#include "editor/CLinkLamp.h"
#include "editor/CSlider.h"
#include "editor/CSurfaceSlider.h"
#include "editor/CTextEditor.h"
#include "editor/CTextEditorDb.h"
#include "editor/DbSlider2.h"
#include "editor/SessionListPanel.h"
#include "editor/SphericalPosition.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <optional>

namespace cmachine
{

class CPlugin;

/** The window of one plug-in instance: the sound object on the position
    surface with its controls around it, its object number, and the renderer's
    address and ports, with a lamp that shows whether the renderer answers and
    a drop-down of the renderers that discovery found. The "ADM" button of the
    top bar, lit while ADM-OSC is on, opens a small panel of its settings over
    the controls.

    The editor keeps no object state. Every edit goes straight into the
    processor's parameters on behalf of the editor (change source 0); every
    change made elsewhere reaches the editor as change codes, which a timer
    takes from the editor's two consumer slots, touching only the controls
    whose codes are waiting. Slot 1 gets no host-caused codes, so the switches
    and choices refreshed from it follow the editor and the renderer but not
    host automation.

    The editor also shows the whole session through what the processor hands
    it (SessionView): the other instances' objects, dimmed, beneath its own
    on the surface (the "others" switch hides them), the object number field
    in the warning colour while another instance has the same number, and,
    from the "obj" label, a list of every instance. It reads the session in
    one step on a refresh, only when the session's revision moved.

    The timer runs every 33 ms while changes come in and drops to 118 ms after
    16 quiet ticks.
*/
class CPluginEditor : public juce::AudioProcessorEditor,
                      private juce::TextEditor::Listener,
                      private juce::Slider::Listener,
                      private juce::ComboBox::Listener,
                      private juce::Button::Listener,
                      public BoxLookAndFeel,
                      public juce::Timer
{
public:
    explicit CPluginEditor (CPlugin& pluginToEdit);
    ~CPluginEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseUp (const juce::MouseEvent&) override;

    /** One refresh: brings the controls whose change codes are waiting into
        line with the processor, and adapts the timer's rate. */
    void timerCallback() override;

    /** The drop-down of the address field: the renderers that the last
        browses found, newest browse first, the one in use ticked; choosing
        one applies its address as if it had been typed. With none found, a
        single disabled entry says so. */
    juce::PopupMenu createRendererMenu();

    static constexpr int defaultWidth = 650;
    static constexpr int defaultHeight = 420;
    static constexpr int busyIntervalMs = 33;
    static constexpr int idleIntervalMs = 118;
    static constexpr int quietTicksBeforeIdle = 15;

private:
    struct RefreshStep
    {
        int slot;
        ChangeCodeSet codes;
        void (CPluginEditor::*show)();
        bool runsWhenForced;
    };

    static const std::array<RefreshStep, 19> refreshSteps;
    static ChangeCodeSet getCodesWithoutStep();

    /** The name of a row of the ObjectParameterTable, which names most controls. */
    static juce::String entryName (int entry);

    //==============================================================================
    void setUpPositionControls();
    void setUpObjectControls();
    void setUpLayerControls();
    void setUpKnobs();
    void setUpChoiceBoxes();
    void setUpLinkControls();
    void setUpButtons();
    void addChildrenInOrder();

    //==============================================================================
    void refresh (bool force);
    bool takeAny (int slot, ChangeCodeSet codes);
    void forgetCodesWithoutStep();
    void adaptTimerRate (bool activity);

    void showActivePosition();
    void showLayerLevel();
    void showLayerNumber();
    void showLayerSwitch();
    void showWidth();
    void showCurve();
    void showReverbLevel();
    void showReverbSwitch();
    void showOscSwitch();
    void showPair();
    void showSpace();
    void showCoordinateMode();
    void showRenderMode();
    void showSpread();
    void showObjectNumber();
    void repaintAll();
    void showAddress();
    void showPorts();
    void showLinkState();
    bool showSession (bool force);
    void showOthersSwitch();
    void showSharedNumber (const SessionSnapshot& session);

    //==============================================================================
    bool isCartesian() const;
    bool isSpherical (const juce::Slider*) const;
    std::array<int, 3> getActiveTriple() const;
    CartesianPosition readActivePosition() const;
    void updateCoordinateControls();
    void applyPairLayout (bool pairOn);
    void writeParameter (int index, float plainValue);
    void writeSphericalPosition();
    void applyFaderLevel();
    void showLevelText (float level);
    void stepObjectNumber (juce::Button& arrow, bool upwards);
    void commitObjectNumber();
    void commitAddress();
    CLinkLamp::State getLinkLampState (bool linkAlive) const;
    juce::String describeLink() const;
    void showRendererMenu();
    void toggleAdmPanel();
    void toggleSessionList();
    void chooseRenderer (const RemoteEntry& renderer);
    void commitLayerLevel();
    std::optional<int> getParameterIndexFor (const juce::Slider*) const;
    std::optional<int> getGestureParameterIndexFor (const juce::Slider*) const;

    //==============================================================================
    void textEditorReturnKeyPressed (juce::TextEditor&) override;
    void textEditorFocusLost (juce::TextEditor&) override;
    void sliderValueChanged (juce::Slider*) override;
    void sliderDragStarted (juce::Slider*) override;
    void sliderDragEnded (juce::Slider*) override;
    void comboBoxChanged (juce::ComboBox*) override;
    void buttonClicked (juce::Button*) override;

    //==============================================================================
    static constexpr int margin = 10;
    static constexpr int surfaceSize = 260;

    CPlugin& plugin;
    const juce::Image logo;
    int quietTicks = 0;
    float elevationRadians = 0.0f;
    juce::String shownLevelText; // the level field's text as the editor last wrote it
    std::uint64_t shownSessionRevision = 0;

    // The children, in the order in which they are added to the editor.
    CSurfaceSlider positionSurface { plugin };
    CSlider xSlider { entryName (0) }, ySlider { entryName (1) }, zSlider { entryName (2) };
    CSlider azimuthSlider { "azim" }, elevationSlider { "elev" }, distanceSlider { "dist" };
    CDigital objectNumberBox { entryName (3) };
    CLabel objectLabel { "Source Id Label", "obj" };
    DbSlider2 layerLevelFader { entryName (5) };
    CTextEditorDb layerLevelText { "layerSliderDisplay" };
    CBoxSlider layerNumberBox { "layer" };
    CKnob widthKnob { entryName (7) };
    CLabel widthLabel { "width", "width" };
    CDbKnob reverbKnob { entryName (9) };
    CLabel reverbLabel { "reverb", "reverb" };
    CKnob curveKnob { entryName (11) };
    CLabel curveLabel { "curve pos", "curve pos" };
    CComboBox spaceBox { "space" };
    CKnob spreadKnob { entryName (15) };
    CLabel spreadLabel { "spread", "spread" };
    CComboBox coordinateBox { "coord" };
    CComboBox renderBox { "render" };
    CTextEditor addressEditor { "IP Address" };
    CLabel addressLabel { "IP Address Label", "IP" };
    CLabel outPortLabel { "port label1", "port out 5341" };
    CLabel inPortLabel { "port label2", "in 5342" };
    CButton pairButton { "pair" };
    CButton oscButton { "OSC" };
    CButton layerOnButton { "on" };
    CButton reverbOnButton { "on" };
    CLinkLamp linkLamp { "link lamp" };
    CDropDownButton rendererButton { "renderers" };
    CButton admButton { "ADM" };
    AdmSettingsPanel admPanel;
    CButton othersButton { "others" };
    SessionListPanel sessionList;
    juce::TooltipWindow tooltipWindow;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CPluginEditor)
};

} // namespace cmachine
