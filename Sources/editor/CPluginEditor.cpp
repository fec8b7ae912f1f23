#include "editor/CPluginEditor.h"

#include "core/CPlugin.h"
#include "editor/Palette.h"
#include "editor/SessionSummary.h"

#include "EditorResources.h"

namespace cmachine
{

namespace
{
// Every editor of the process opens with the size of the last one laid out.
int lastEditorWidth = CPluginEditor::defaultWidth;
int lastEditorHeight = CPluginEditor::defaultHeight;

constexpr float panelCornerSize = 5.0f;

/** Every code that counts as a change for the editor: slot 0 collects them
    all, also those that the editor reads from slot 1 or shows nowhere
    (snapshot, master level). Left there, they would count as activity on
    every tick and keep the timer at its busy rate. */
constexpr auto activityCodes = LinkCodes.united (IdentityCodes).united (ValueCodes);
} // namespace

//==============================================================================
CPluginEditor::CPluginEditor (CPlugin& pluginToEdit, const EditorLinks& linksToUse)
    : juce::AudioProcessorEditor (pluginToEdit),
      plugin (pluginToEdit),
      links (linksToUse),
      logo (juce::ImageCache::getFromMemory (EditorResources::Logo_png, EditorResources::Logo_pngSize))
{
    connectParts();
    addChildrenInOrder();

    followedCodes = { getFollowedCodes (ConsumerSlot::editor), getFollowedCodes (ConsumerSlot::editorSecondary) };

    setResizeLimits (defaultWidth, defaultHeight, defaultWidth, defaultHeight);
    setSize (lastEditorWidth, lastEditorHeight);
    setResizable (false, false);

    refresh (true);
    startTimer (busyIntervalMs);
}

CPluginEditor::~CPluginEditor()
{
    stopTimer();
    // The host hears the end of every gesture now, while this thread is
    // still one that can tell it.
    plugin.endSourceGestures();
}

/** Where the parts meet: what one part changes that another shows. */
void CPluginEditor::connectParts()
{
    objectBar.onPairChange = [this] (bool pairOn) { showPairLayout (pairOn); };
    objectBar.onObjectNumberStep = [this] { position.showObjectNumber(); };
    objectBar.objectLabel.addMouseListener (this, false);
    linkBar.onAdmClick = [this] { overlays.toggleAdmPanel(); };
    bindings.follow (ConsumerSlot::editorSecondary, { ChangeCode::objectIdentity }, [this] { repaint(); });
}

void CPluginEditor::addChildrenInOrder()
{
    auto& p = position;
    auto& o = objectBar;
    auto& l = linkBar;
    auto& k = knobs;
    auto& s = layerStrip;

    juce::Component* const children[] {
        // clang-format off
        &p.positionSurface, &p.xSlider, &p.ySlider, &p.zSlider, &p.azimuthSlider, &p.elevationSlider, &p.distanceSlider,
        &o.objectNumberBox, &o.objectLabel, &s.layerLevelFader, &s.layerLevelText, &s.layerNumberBox,
        &k.widthKnob, &k.widthLabel, &k.reverbKnob, &k.reverbLabel, &k.curveKnob, &k.curveLabel, &p.spaceBox,
        &k.spreadKnob, &k.spreadLabel, &p.coordinateBox, &k.renderBox, &l.addressEditor, &l.addressLabel,
        &l.outPortLabel, &l.inPortLabel, &o.pairButton, &o.oscButton, &s.layerOnButton, &k.reverbOnButton,
        &l.linkLamp, &l.rendererButton, &l.admButton, &overlays.admPanel, &p.othersButton, &overlays.sessionList
        // clang-format on
    };

    for (auto* child : children)
        addAndMakeVisible (child);

    // Tooltips show inside the editor's window, which a host always has.
    addChildComponent (tooltipWindow);

    for (auto* hidden : std::initializer_list<juce::Component*> { &p.azimuthSlider, &p.elevationSlider, &p.distanceSlider, &k.spreadKnob,
                                                                  &k.spreadLabel, &overlays.admPanel, &overlays.sessionList })
        hidden->setVisible (false);
}

void CPluginEditor::showPairLayout (bool pairOn)
{
    position.showPair (pairOn);
    knobs.showPair (pairOn);
}

//==============================================================================
void CPluginEditor::paint (juce::Graphics& g)
{
    const auto w = getWidth(), h = getHeight();

    g.fillAll (Palette::background);

    // The panel's lower edge lies below the window: only its top corners are round.
    g.setColour (Palette::panel);
    g.fillRoundedRectangle (juce::Rectangle<int> (2, 45, w - 4, h - 43).toFloat(), panelCornerSize);

    g.drawImageAt (logo, 8, h - 50);

    // Dividers between the position block, the knob block and the layer block.
    g.setColour (Palette::background);
    g.fillRect (380, 18, 3, h);
    g.fillRect (560, 18, 3, h);
}

void CPluginEditor::resized()
{
    const auto w = getWidth();

    position.layOut();
    objectBar.layOut (w);
    linkBar.layOut (w);
    knobs.layOut();
    layerStrip.layOut (w, PositionSection::margin, PositionSection::surfaceSize);
    overlays.layOut (w);

    lastEditorWidth = w;
    lastEditorHeight = getHeight();
}

void CPluginEditor::mouseUp (const juce::MouseEvent& event)
{
    if (objectBar.isLabelClick (event))
        overlays.toggleSessionList();
}

juce::PopupMenu CPluginEditor::createRendererMenu()
{
    return linkBar.createRendererMenu();
}

//==============================================================================
void CPluginEditor::timerCallback()
{
    refresh (false);
    overlays.refreshStatus();
}

void CPluginEditor::refresh (bool force)
{
    const auto taken = takeCodes();
    const auto activity = force || taken[ConsumerSlot::editor].intersects (activityCodes);

    for (auto* partBindings : allBindings)
        partBindings->show (taken, force);

    // Others that move keep the editor at its busy rate, so that it follows them.
    const auto sessionMoved = showSession (force);
    adaptTimerRate (activity || sessionMoved);
}

ChangeCodeSet CPluginEditor::getFollowedCodes (int slot) const
{
    ChangeCodeSet codes;

    for (const auto* partBindings : allBindings)
        codes = codes.united (partBindings->getFollowedCodes (slot));

    return codes;
}

TakenCodes CPluginEditor::takeCodes()
{
    return { plugin.takeChanges (ConsumerSlot::editor, followedCodes[ConsumerSlot::editor].united (activityCodes)),
             plugin.takeChanges (ConsumerSlot::editorSecondary, followedCodes[ConsumerSlot::editorSecondary]) };
}

void CPluginEditor::adaptTimerRate (bool activity)
{
    if (activity)
    {
        quietTicks = 0;

        if (getTimerInterval() == idleIntervalMs)
            startTimer (busyIntervalMs);
    }
    else if (quietTicks < quietTicksBeforeIdle)
    {
        ++quietTicks;
    }
    else if (getTimerInterval() == busyIntervalMs)
    {
        startTimer (idleIntervalMs);
    }
}

bool CPluginEditor::showSession (bool force)
{
    position.showOthersSwitch();

    auto& view = links.session;

    if (! force && view.getSessionRevision() == shownSessionRevision)
        return false;

    const auto session = view.readSession();
    shownSessionRevision = session.revision;
    position.showOthers (SessionSummary::othersOf (session, plugin));
    objectBar.showSharedNumber (session);
    overlays.showSession (session);
    return true;
}

} // namespace cmachine
