#include "editor/CPluginEditor.h"

#include "core/CPlugin.h"
#include "core/EditorViewExtension.h"
#include "editor/Palette.h"
#include "editor/SessionSummary.h"

#include "EditorResources.h"

namespace cmachine
{

namespace
{
// A new instance's editor opens at the size that the user or the host last
// gave an editor of the process, in thousandths of the default size.
int lastEditorSize = EditorViewExtension::defaultSize;

constexpr float thousandths = 1000.0f;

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

    setUpResizing();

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
        &l.linkLamp, &l.rendererButton, &l.admButton, &recordingNote.line, &overlays.admPanel, &p.othersButton, &overlays.sessionList
        // clang-format on
    };

    for (auto* child : children)
        addAndMakeVisible (child);

    scaledChildren.assign (std::begin (children), std::end (children));

    // Tooltips show inside the editor's window, which a host always has.
    addChildComponent (tooltipWindow);

    for (auto* hidden : std::initializer_list<juce::Component*> { &p.azimuthSlider, &p.elevationSlider, &p.distanceSlider, &k.spreadKnob,
                                                                  &k.spreadLabel, &overlays.admPanel, &overlays.sessionList })
        hidden->setVisible (false);
}

/** The corner handle and the host resize the editor within its limits, at
    the aspect ratio of its default size; the instance's own size, or the
    one the user last gave an editor, comes first. From then on, a new size
    is remembered for the instance and for the next new one. */
void CPluginEditor::setUpResizing()
{
    setResizeLimits (widthAt (EditorViewExtension::smallestSize), heightAt (EditorViewExtension::smallestSize),
                     widthAt (EditorViewExtension::largestSize), heightAt (EditorViewExtension::largestSize));
    getConstrainer()->setFixedAspectRatio (static_cast<double> (defaultWidth) / static_cast<double> (defaultHeight));
    // The host may resize; the corner is the editor's own, which grows with
    // the editor and so stays clear of the controls at every size.
    setResizable (true, false);
    resizer.setAlwaysOnTop (true);
    addAndMakeVisible (resizer);

    const auto size = plugin.getEditorSize().value_or (lastEditorSize);
    plugin.setEditorSize (size);
    setSize (widthAt (size), heightAt (size));
    remembersSize = true;
}

int CPluginEditor::widthAt (int size)
{
    return juce::roundToInt (static_cast<float> (defaultWidth * size) / thousandths);
}

int CPluginEditor::heightAt (int size)
{
    return juce::roundToInt (static_cast<float> (defaultHeight * size) / thousandths);
}

float CPluginEditor::getContentScale() const
{
    // The whole default layout fits the window, whichever way a host that
    // keeps no aspect ratio made it larger; inside the editor's limits.
    const auto scale = juce::jmin (static_cast<float> (getWidth()) / static_cast<float> (defaultWidth),
                                   static_cast<float> (getHeight()) / static_cast<float> (defaultHeight));

    return juce::jlimit (static_cast<float> (EditorViewExtension::smallestSize) / thousandths,
                         static_cast<float> (EditorViewExtension::largestSize) / thousandths, scale);
}

void CPluginEditor::rememberSize (float scale)
{
    const auto size = juce::roundToInt (scale * thousandths);

    if (! remembersSize || plugin.getEditorSize() == size)
        return;

    plugin.setEditorSize (size);
    lastEditorSize = size;
}

void CPluginEditor::showPairLayout (bool pairOn)
{
    position.showPair (pairOn);
    knobs.showPair (pairOn);
}

//==============================================================================
void CPluginEditor::paint (juce::Graphics& g)
{
    g.fillAll (Palette::background);

    // Drawn at the default size through the scale, as the children are, so
    // that every edge and text lands at the display's own resolution.
    g.addTransform (juce::AffineTransform::scale (getContentScale()));
    const auto w = defaultWidth, h = defaultHeight;

    // The panel's lower edge lies below the window: only its top corners are round.
    g.setColour (Palette::panel);
    g.fillRoundedRectangle (juce::Rectangle<int> (2, 45, w - 4, h - 43).toFloat(), panelCornerSize);

    g.drawImageAt (logo, 8, h - 50);

    // Dividers between the position block, the knob block and the layer block.
    g.setColour (Palette::background);
    g.fillRect (380, 18, 3, h);
    g.fillRect (560, 18, 3, h);
}

// Any size shows the layout of the default size, scaled as a whole: the
// children keep their bounds and draw through the transform, so that their
// hit boxes and mappings stay what they are at the default size.
void CPluginEditor::resized()
{
    const auto scale = getContentScale();
    const auto transform = juce::approximatelyEqual (scale, 1.0f) ? juce::AffineTransform() : juce::AffineTransform::scale (scale);

    for (auto* child : scaledChildren)
        child->setTransform (transform);

    constexpr auto w = defaultWidth;
    position.layOut();
    objectBar.layOut (w);
    linkBar.layOut (w);
    knobs.layOut();
    layerStrip.layOut (w, PositionSection::margin, PositionSection::surfaceSize);
    recordingNote.layOut();
    overlays.layOut (w);

    const auto corner = juce::roundToInt (static_cast<float> (resizerSize) * scale);
    resizer.setBounds (getWidth() - corner, getHeight() - corner, corner, corner);

    rememberSize (scale);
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
