#include "editor/CPluginEditor.h"

#include "core/CPlugin.h"
#include "core/LeadingInteger.h"
#include "core/ObjectParameterTable.h"
#include "editor/LayerFaderLaw.h"
#include "editor/Palette.h"
#include "editor/RendererMenu.h"
#include "editor/SphericalPosition.h"
#include "link/LinkConsole.h"

#include "EditorResources.h"

namespace cmachine
{

namespace
{
namespace P = ParameterIndex;

// Every editor of the process opens with the size of the last one laid out.
int lastEditorWidth = CPluginEditor::defaultWidth;
int lastEditorHeight = CPluginEditor::defaultHeight;

constexpr int cartesianId = 1;
constexpr float panelCornerSize = 5.0f;

void setRangeFromEntry (juce::Slider& slider, int entry)
{
    const auto range = getParameterDescriptor (entry).range;
    slider.setRange (static_cast<double> (range.start), static_cast<double> (range.end), static_cast<double> (range.interval));
}

/** Style, text box and double-click value, in the order the controls expect them. */
void setUpSlider (juce::Slider& slider, juce::Slider::SliderStyle style, juce::Slider::TextEntryBoxPosition textBox,
                  int textBoxWidth, int textBoxHeight, double doubleClickValue)
{
    slider.setSliderStyle (style);
    slider.setTextBoxStyle (textBox, false, textBoxWidth, textBoxHeight);
    slider.setDoubleClickReturnValue (true, doubleClickValue);
}

void setUpPositionSlider (CSlider& slider, int entry, juce::Slider::SliderStyle style, int textBoxWidth)
{
    setRangeFromEntry (slider, entry);
    setUpSlider (slider, style, juce::Slider::NoTextBox, textBoxWidth, 20, 0.5);
}

void setUpKnob (CKnob& knob, int decimalPlaces, double doubleClickValue)
{
    setUpSlider (knob, juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::TextBoxBelow, 50, 20, doubleClickValue);
    knob.setNumDecimalPlacesToDisplay (decimalPlaces);
}

/** A level typed into the level field: an optional minus, then digits with
    at most one point among them, at least one a digit. An emptied or
    unfinished entry ("", "-", ".") is no level: read as a number it would be
    0 dB, full level on stage. */
std::optional<float> readTypedLevel (const juce::String& text)
{
    const auto magnitude = text.startsWithChar ('-') ? text.substring (1) : text;
    const auto digits = magnitude.removeCharacters (".");

    if (digits.isEmpty() || ! digits.containsOnly ("0123456789") || magnitude.length() - digits.length() > 1)
        return std::nullopt;

    return static_cast<float> (text.getDoubleValue());
}

/** The number typed into the object field, by the leading-integer rule; none
    when the text does not start with one (an emptied field would be object 0,
    which the parameter's range makes 1). */
std::optional<int> readTypedObjectNumber (const juce::String& text)
{
    const auto trimmed = text.trimStart();
    const auto magnitude = trimmed.startsWithChar ('-') || trimmed.startsWithChar ('+') ? trimmed.substring (1) : trimmed;

    if (! juce::CharacterFunctions::isDigit (magnitude[0]))
        return std::nullopt;

    return readLeadingInteger (text.toStdString());
}

void addItems (juce::ComboBox& box, std::initializer_list<const char*> texts)
{
    auto id = 1;

    for (const auto* text : texts)
        box.addItem (text, id++);

    box.setJustificationType (juce::Justification::centred);
    box.setEditableText (false);
}

int truncated (float value)
{
    return static_cast<int> (value);
}

bool isOn (float value)
{
    return juce::roundToInt (value) != 0;
}
} // namespace

//==============================================================================
// Values that the host automates are read from slot 0. The switches and choices
// are read from slot 1, which gets no host-caused codes: a host automating them
// does not move the open editor's controls, the next editor opened shows them.
const std::array<CPluginEditor::RefreshStep, 19> CPluginEditor::refreshSteps { {
    // clang-format off
    { ConsumerSlot::editor,          { ChangeCode::position1, ChangeCode::position2 }, &CPluginEditor::showActivePosition, true },
    { ConsumerSlot::editor,          { ChangeCode::layerLevel },      &CPluginEditor::showLayerLevel,     true },
    { ConsumerSlot::editor,          { ChangeCode::layerNumber },     &CPluginEditor::showLayerNumber,    true },
    { ConsumerSlot::editor,          { ChangeCode::layerOn },         &CPluginEditor::showLayerSwitch,    true },
    { ConsumerSlot::editor,          { ChangeCode::width },           &CPluginEditor::showWidth,          true },
    { ConsumerSlot::editor,          { ChangeCode::curvePosition },   &CPluginEditor::showCurve,          true },
    { ConsumerSlot::editor,          { ChangeCode::reverbLevel },     &CPluginEditor::showReverbLevel,    true },
    { ConsumerSlot::editorSecondary, { ChangeCode::reverbOn },        &CPluginEditor::showReverbSwitch,   true },
    { ConsumerSlot::editorSecondary, { ChangeCode::oscSwitch },       &CPluginEditor::showOscSwitch,      true },
    { ConsumerSlot::editorSecondary, { ChangeCode::pairOn },          &CPluginEditor::showPair,           true },
    { ConsumerSlot::editorSecondary, { ChangeCode::space },           &CPluginEditor::showSpace,          true },
    { ConsumerSlot::editorSecondary, { ChangeCode::coordinate },      &CPluginEditor::showCoordinateMode, true },
    { ConsumerSlot::editorSecondary, { ChangeCode::renderMode },      &CPluginEditor::showRenderMode,     true },
    { ConsumerSlot::editor,          { ChangeCode::spread },          &CPluginEditor::showSpread,         true },
    { ConsumerSlot::editor,          { ChangeCode::objectIdentity },  &CPluginEditor::showObjectNumber,   true },
    { ConsumerSlot::editorSecondary, { ChangeCode::objectIdentity },  &CPluginEditor::repaintAll,         true },
    { ConsumerSlot::editor,          { ChangeCode::rendererAddress }, &CPluginEditor::showAddress,        true },
    // The lamp follows "osc on" from every source, host automation included:
    // it shows whether anything is sent, and the controller sends by the parameter.
    { ConsumerSlot::editor,          { ChangeCode::linkState, ChangeCode::oscSwitch }, &CPluginEditor::showLinkState, true },
    // The ports keep their construction-time texts until the controller resets them.
    { ConsumerSlot::editor,          { ChangeCode::portsReset },      &CPluginEditor::showPorts,          false }
    // clang-format on
} };

ChangeCodeSet CPluginEditor::getCodesWithoutStep()
{
    ChangeCodeSet codes;

    for (const auto& set : { LinkCodes, IdentityCodes, ValueCodes })
        set.forEach ([&codes] (int code) { codes.insert (code); });

    for (const auto& step : refreshSteps)
        if (step.slot == ConsumerSlot::editor)
            step.codes.forEach ([&codes] (int code) { codes.erase (code); });

    return codes;
}

juce::String CPluginEditor::entryName (int entry)
{
    return getParameterDescriptor (entry).name;
}

//==============================================================================
CPluginEditor::CPluginEditor (CPlugin& pluginToEdit)
    : juce::AudioProcessorEditor (pluginToEdit),
      plugin (pluginToEdit),
      logo (juce::ImageCache::getFromMemory (EditorResources::Logo_png, EditorResources::Logo_pngSize)),
      admPanel (pluginToEdit.getLinkConsole()),
      sessionList (pluginToEdit.getSessionView(), pluginToEdit)
{
    setUpPositionControls();
    setUpObjectControls();
    setUpLayerControls();
    setUpKnobs();
    setUpChoiceBoxes();
    setUpLinkControls();
    setUpButtons();
    addChildrenInOrder();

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

// The set-up gives no control a value: the forced refresh at the end of
// construction sets every control from the processor, without notification, so
// that opening the editor writes nothing back into the object.
void CPluginEditor::setUpPositionControls()
{
    positionSurface.setWantsKeyboardFocus (true);

    setUpPositionSlider (xSlider, P::x, juce::Slider::LinearHorizontal, 50);
    setUpPositionSlider (ySlider, P::y, juce::Slider::LinearVertical, 40);
    setUpPositionSlider (zSlider, P::z, juce::Slider::LinearVertical, 40);

    azimuthSlider.setRange (-180.0, 180.0, 0.5);
    setUpSlider (azimuthSlider, juce::Slider::LinearHorizontal, juce::Slider::NoTextBox, 0, 0, 0.0);
    // Stored azimuths grow anticlockwise seen from above; users read them the other way round.
    azimuthSlider.setNegateDisplay (true);

    elevationSlider.setRange (-90.0, 90.0, 0.5);
    setUpSlider (elevationSlider, juce::Slider::LinearVertical, juce::Slider::NoTextBox, 40, 20, 0.0);

    distanceSlider.setRange (0.0, 1.0, 0.01);
    setUpSlider (distanceSlider, juce::Slider::LinearVertical, juce::Slider::NoTextBox, 40, 20, 0.5);
}

void CPluginEditor::setUpObjectControls()
{
    objectNumberBox.getField().addListener (this);
    objectNumberBox.getIncrementButton().addListener (this);
    objectNumberBox.getDecrementButton().addListener (this);
    objectLabel.setFont (juce::Font (FontHeight::label, juce::Font::bold));

    // The label opens the list of every instance.
    objectLabel.setTooltip ("every instance of the session");
    objectLabel.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    objectLabel.addMouseListener (this, false);
}

void CPluginEditor::setUpLayerControls()
{
    const auto zeroDecibelsOnFader = static_cast<double> (LayerFaderLaw::toFader (0.0f));

    setRangeFromEntry (layerLevelFader, P::layerLevel);
    setUpSlider (layerLevelFader, juce::Slider::LinearVertical, juce::Slider::NoTextBox, 40, 20, zeroDecibelsOnFader);
    layerLevelFader.setNumDecimalPlacesToDisplay (1);
    layerLevelFader.addListener (this);

    layerLevelText.addListener (this);

    setRangeFromEntry (layerNumberBox, P::layerNumber);
    setUpSlider (layerNumberBox, juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::TextBoxBelow, 50, 20, 1.0);
    layerNumberBox.addListener (this);
}

void CPluginEditor::setUpKnobs()
{
    setRangeFromEntry (widthKnob, P::width);
    setUpKnob (widthKnob, 2, 1.0);
    widthKnob.setCentredArc (true);
    widthKnob.addListener (this);

    setRangeFromEntry (reverbKnob, P::reverbLevel);
    setUpKnob (reverbKnob, 1, 0.0);
    reverbKnob.addListener (this);

    setRangeFromEntry (curveKnob, P::curvePosition);
    setUpKnob (curveKnob, 2, 0.0);
    curveKnob.addListener (this);

    // The spread only matters for a pair: the knob writes nothing while the pair is off.
    setRangeFromEntry (spreadKnob, P::spread);
    setUpKnob (spreadKnob, 2, 1.0);
    spreadKnob.setCentredArc (true);
}

void CPluginEditor::setUpChoiceBoxes()
{
    addItems (spaceBox, { "no space", "space 1", "space 2", "space 3", "space 4" });
    addItems (coordinateBox, { "cartesian", "spherical" });
    addItems (renderBox, { "min delay", "full delay", "no delay" });

    for (auto* box : { &spaceBox, &coordinateBox, &renderBox })
        box->addListener (this);
}

void CPluginEditor::setUpLinkControls()
{
    addressEditor.addListener (this);
    rendererButton.addListener (this);
    rendererButton.setTooltip ("renderers found on the network");
    linkLamp.describe = [this] { return describeLink(); };

    // The button opens the settings; it is lit while ADM-OSC is on.
    admButton.setClickingTogglesState (false);
    admButton.setTooltip ("ADM-OSC settings");
    admButton.addListener (this);

    for (auto* label : { &outPortLabel, &inPortLabel })
    {
        label->setFont (juce::Font (FontHeight::portLabel));
        label->setJustificationType (juce::Justification::right);
        // The port labels reach over the address field; clicks must get through to it.
        label->setInterceptsMouseClicks (false, false);
    }
}

void CPluginEditor::setUpButtons()
{
    othersButton.setTooltip ("show the other instances' objects");

    for (auto* button : { &pairButton, &oscButton, &layerOnButton, &reverbOnButton, &othersButton })
        button->addListener (this);
}

void CPluginEditor::addChildrenInOrder()
{
    juce::Component* const children[] {
        // clang-format off
        &positionSurface, &xSlider, &ySlider, &zSlider, &azimuthSlider, &elevationSlider, &distanceSlider,
        &objectNumberBox, &objectLabel, &layerLevelFader, &layerLevelText, &layerNumberBox,
        &widthKnob, &widthLabel, &reverbKnob, &reverbLabel, &curveKnob, &curveLabel, &spaceBox,
        &spreadKnob, &spreadLabel, &coordinateBox, &renderBox, &addressEditor, &addressLabel,
        &outPortLabel, &inPortLabel, &pairButton, &oscButton, &layerOnButton, &reverbOnButton,
        &linkLamp, &rendererButton, &admButton, &admPanel, &othersButton, &sessionList
        // clang-format on
    };

    for (auto* child : children)
        addAndMakeVisible (child);

    // Tooltips show inside the editor's window, which a host always has.
    addChildComponent (tooltipWindow);

    for (auto* hidden : std::initializer_list<juce::Component*> { &azimuthSlider, &elevationSlider, &distanceSlider, &spreadKnob, &spreadLabel, &admPanel, &sessionList })
        hidden->setVisible (false);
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
    constexpr auto m = margin;
    constexpr auto s = surfaceSize;

    positionSurface.setBounds (m + 50, 86, s, s);
    xSlider.setBounds (m + 50, s + 86, s, 80);
    azimuthSlider.setBounds (xSlider.getBounds());
    ySlider.setBounds (m, 86, 40, s);
    distanceSlider.setBounds (ySlider.getBounds());
    zSlider.setBounds (m + s + 60, 86, 40, s);
    elevationSlider.setBounds (zSlider.getBounds());

    layerNumberBox.setBounds (w - m - 67, 47, 60, 50);
    layerLevelFader.setBounds (w - m - 68, 102, 60, s + 10);
    layerLevelText.setBounds (w - m - 64, s + 97, 54, 20);
    layerOnButton.setBounds (w - m - 68, s + 122, 60, 30);

    widthLabel.setBounds (400, 90, 58, 22);
    widthKnob.setBounds (400, 112, 58, 80);
    reverbLabel.setBounds (483, 90, 58, 22);
    reverbKnob.setBounds (485, 112, 58, 80);
    reverbOnButton.setBounds (485, 201, 58, 28);
    spreadLabel.setBounds (400, 276, 58, 22);
    spreadKnob.setBounds (400, 298, 58, 80);
    curveLabel.setBounds (485, 276, 58, 22);
    curveKnob.setBounds (485, 298, 58, 80);

    objectLabel.setBounds (5, 10, 30, 30);
    objectNumberBox.setBounds (35, 10, 75, 29);
    pairButton.setBounds (115, 10, 58, 30);
    coordinateBox.setBounds (60, 55, 95, 22);
    spaceBox.setBounds (s - 35, 55, 95, 22);
    renderBox.setBounds (425, 55, 95, 22);
    oscButton.setBounds (w - 185, 10, 60, 30);

    addressLabel.setBounds (185, 12, 25, 25);
    addressEditor.setBounds (220, 14, 115, 22);
    outPortLabel.setBounds (287, 5, 150, 25);
    inPortLabel.setBounds (287, 19, 150, 25);
    linkLamp.setBounds (205, 19, 12, 12);
    rendererButton.setBounds (335, 14, 12, 22);
    admButton.setBounds (w - 75, 10, 60, 30);
    // Over the knobs and the layer strip, under the top bar, while it is open.
    admPanel.setBounds (w - AdmSettingsPanel::panelWidth - 10, 45, AdmSettingsPanel::panelWidth, AdmSettingsPanel::panelHeight);
    // Between the coordinate and the space boxes, above the surface it switches.
    othersButton.setBounds (m + 151, 54, 58, 24);
    // Beside the surface, whose objects it lists, over the knobs and the layer strip.
    sessionList.setBounds (w - SessionListPanel::panelWidth - 10, 45, SessionListPanel::panelWidth, SessionListPanel::panelHeight);

    lastEditorWidth = w;
    lastEditorHeight = getHeight();
}

//==============================================================================
void CPluginEditor::timerCallback()
{
    refresh (false);

    // Its counts change with every datagram dropped, which no code announces.
    if (admPanel.isVisible())
        admPanel.refreshStatus();
}

void CPluginEditor::refresh (bool force)
{
    const auto activity = force
        || plugin.anyChangePending (LinkCodes)
        || plugin.anyChangePending (IdentityCodes)
        || plugin.anyChangePending (ValueCodes);

    for (const auto& step : refreshSteps)
        if (takeAny (step.slot, step.codes) || (force && step.runsWhenForced))
            (this->*step.show)();

    if (activity)
        forgetCodesWithoutStep();

    // Others that move keep the editor at its busy rate, so that it follows them.
    const auto sessionMoved = showSession (force);
    adaptTimerRate (activity || sessionMoved);
}

bool CPluginEditor::takeAny (int slot, ChangeCodeSet codes)
{
    auto taken = false;
    codes.forEach ([&] (int code) { taken = plugin.takeChange (slot, code) || taken; });
    return taken;
}

void CPluginEditor::forgetCodesWithoutStep()
{
    // Slot 0 also collects codes that the editor reads from slot 1 or shows
    // nowhere (snapshot, master level). Left there, they would count as
    // activity on every tick and keep the timer at its busy rate.
    static const auto codes = getCodesWithoutStep();
    codes.forEach ([this] (int code) { plugin.takeChange (ConsumerSlot::editor, code); });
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

//==============================================================================
void CPluginEditor::showActivePosition()
{
    const auto position = readActivePosition();

    if (isCartesian())
    {
        xSlider.setValue (static_cast<double> (position.x), juce::dontSendNotification);
        ySlider.setValue (static_cast<double> (position.y), juce::dontSendNotification);
        zSlider.setValue (static_cast<double> (position.z), juce::dontSendNotification);
    }
    else
    {
        const auto spherical = SphericalPosition::fromCartesian (position, elevationRadians);
        elevationRadians = spherical.elevationRadians;
        azimuthSlider.setValue (static_cast<double> (spherical.azimuth), juce::dontSendNotification);
        distanceSlider.setValue (static_cast<double> (spherical.distance), juce::dontSendNotification);
        elevationSlider.setValue (static_cast<double> (spherical.elevation), juce::dontSendNotification);
    }

    positionSurface.repaint();
}

void CPluginEditor::showLayerLevel()
{
    const auto level = plugin.getParameterValue (P::layerLevel);
    showLevelText (level);
    layerLevelFader.setValue (static_cast<double> (LayerFaderLaw::toFader (level)), juce::dontSendNotification);
}

void CPluginEditor::showLayerNumber() { layerNumberBox.setValue (static_cast<double> (plugin.getParameterValue (P::layerNumber)), juce::dontSendNotification); }
void CPluginEditor::showLayerSwitch() { layerOnButton.setToggleState (isOn (plugin.getParameterValue (P::layerOn)), juce::dontSendNotification); }
void CPluginEditor::showWidth() { widthKnob.setValue (static_cast<double> (plugin.getParameterValue (P::width)), juce::dontSendNotification); }
void CPluginEditor::showCurve() { curveKnob.setValue (static_cast<double> (plugin.getParameterValue (P::curvePosition)), juce::dontSendNotification); }
void CPluginEditor::showReverbLevel() { reverbKnob.setValue (static_cast<double> (plugin.getParameterValue (P::reverbLevel)), juce::dontSendNotification); }
void CPluginEditor::showReverbSwitch() { reverbOnButton.setToggleState (isOn (plugin.getParameterValue (P::reverbOn)), juce::dontSendNotification); }
void CPluginEditor::showOscSwitch() { oscButton.setToggleState (isOn (plugin.getParameterValue (P::oscOn)), juce::dontSendNotification); }
void CPluginEditor::showSpace() { spaceBox.setSelectedId (truncated (plugin.getParameterValue (P::space)) + 1, juce::dontSendNotification); }
void CPluginEditor::showRenderMode() { renderBox.setSelectedId (truncated (plugin.getParameterValue (P::renderMode)) + 1, juce::dontSendNotification); }
void CPluginEditor::showSpread() { spreadKnob.setValue (static_cast<double> (plugin.getParameterValue (P::spread)), juce::dontSendNotification); }
void CPluginEditor::repaintAll() { repaint(); }
void CPluginEditor::showAddress() { addressEditor.setText (plugin.getRendererAddress()); }

void CPluginEditor::showPair()
{
    const auto on = isOn (plugin.getParameterValue (P::pairOn));
    pairButton.setToggleState (on, juce::dontSendNotification);
    applyPairLayout (on);
}

void CPluginEditor::showCoordinateMode()
{
    coordinateBox.setSelectedId (truncated (plugin.getParameterValue (P::coordinate)) + 1, juce::dontSendNotification);
    updateCoordinateControls();
}

void CPluginEditor::showObjectNumber()
{
    const auto number = plugin.getObjectNumber();
    objectNumberBox.getField().setText (juce::String (number));
    positionSurface.setObjectNumber (number);
}

void CPluginEditor::showPorts()
{
    const auto outPort = plugin.getLinkConsole().getOutPort();
    outPortLabel.setText ("port out " + juce::String (outPort), juce::sendNotification);
    inPortLabel.setText ("in " + juce::String (outPort + 1), juce::sendNotification);
}

void CPluginEditor::showLinkState()
{
    auto& links = plugin.getLinkConsole();
    linkLamp.setState (getLinkLampState (links.isLinkAlive()));

    // The ADM-OSC settings are the process's: another editor or a restored
    // session may have changed them.
    admButton.setToggleState (links.getAdmSettings().enabled, juce::dontSendNotification);

    if (admPanel.isVisible())
        admPanel.refresh();
}

bool CPluginEditor::showSession (bool force)
{
    showOthersSwitch();

    auto& view = plugin.getSessionView();

    if (! force && view.getSessionRevision() == shownSessionRevision)
        return false;

    const auto session = view.readSession();
    shownSessionRevision = session.revision;
    positionSurface.setOthers (SessionSummary::othersOf (session, plugin));
    showSharedNumber (session);

    if (sessionList.isVisible())
        sessionList.show (session);

    return true;
}

void CPluginEditor::showOthersSwitch()
{
    // A restore on the host's thread may change the switch: it has no change code.
    const auto shown = plugin.areOthersShown();
    othersButton.setToggleState (shown, juce::dontSendNotification);
    positionSurface.setOthersShown (shown);
}

void CPluginEditor::showSharedNumber (const SessionSnapshot& session)
{
    // The wire is left as it is: both instances still send, and the field
    // tells the user why the object jumps between them.
    const auto sharers = SessionSummary::sharersOf (session, plugin);
    const auto shared = ! sharers.isEmpty();
    auto& field = objectNumberBox.getField();

    field.setColour (juce::TextEditor::backgroundColourId, shared ? Palette::warning : Palette::field);
    field.setColour (juce::TextEditor::outlineColourId, shared ? Palette::warning : Palette::field);
    field.setTooltip (SessionSummary::describeSharers (plugin.getObjectNumber(), sharers));
    field.repaint();
}

//==============================================================================
bool CPluginEditor::isCartesian() const
{
    return coordinateBox.getSelectedId() == cartesianId;
}

bool CPluginEditor::isSpherical (const juce::Slider* slider) const
{
    return slider == &azimuthSlider || slider == &elevationSlider || slider == &distanceSlider;
}

std::array<int, 3> CPluginEditor::getActiveTriple() const
{
    if (plugin.getActivePosition() == CSurfaceSlider::partnerBall)
        return { P::x2, P::y2, P::z2 };

    return { P::x, P::y, P::z };
}

CartesianPosition CPluginEditor::readActivePosition() const
{
    const auto triple = getActiveTriple();
    return { plugin.getParameterValue (triple[0]), plugin.getParameterValue (triple[1]), plugin.getParameterValue (triple[2]) };
}

void CPluginEditor::updateCoordinateControls()
{
    const auto cartesian = isCartesian();

    for (auto* slider : { &xSlider, &ySlider, &zSlider, &azimuthSlider, &elevationSlider, &distanceSlider })
    {
        // Only the visible set listens, so only it writes the position.
        const auto shown = cartesian != isSpherical (slider);

        if (shown)
            slider->addListener (this);
        else
            slider->removeListener (this);

        slider->setVisible (shown);
    }

    // The set just shown may not have followed the position while it was hidden.
    showActivePosition();
}

void CPluginEditor::applyPairLayout (bool pairOn)
{
    positionSurface.setPairShown (pairOn);
    positionSurface.repaint();

    if (pairOn)
        spreadKnob.addListener (this);
    else
        spreadKnob.removeListener (this);

    spreadKnob.setVisible (pairOn);
    spreadLabel.setVisible (pairOn);
}

void CPluginEditor::writeParameter (int index, float plainValue)
{
    plugin.setParameterValue (ChangeSource::editor, index, plainValue);
}

void CPluginEditor::writeSphericalPosition()
{
    SphericalPosition spherical;
    spherical.azimuth = static_cast<float> (azimuthSlider.getValue());
    spherical.elevation = static_cast<float> (elevationSlider.getValue());
    spherical.distance = static_cast<float> (distanceSlider.getValue());

    const auto position = spherical.toCartesian();
    const auto triple = getActiveTriple();
    writeParameter (triple[0], position.x);
    writeParameter (triple[1], position.y);
    writeParameter (triple[2], position.z);
}

void CPluginEditor::applyFaderLevel()
{
    const auto level = LayerFaderLaw::toDecibels (static_cast<float> (layerLevelFader.getValue()));
    showLevelText (level);
    writeParameter (P::layerLevel, level);
}

void CPluginEditor::showLevelText (float level)
{
    shownLevelText = juce::String (level, 1);
    layerLevelText.setText (shownLevelText);
}

void CPluginEditor::stepObjectNumber (juce::Button& arrow, bool upwards)
{
    // The arrows wrap around the parameter's range instead of stopping at its ends.
    const auto range = plugin.getFloatParameter (P::objectNumber)->getNormalisableRange();
    const auto lowest = juce::roundToInt (range.start);
    const auto highest = juce::roundToInt (range.end);
    const auto shown = readLeadingInteger (objectNumberBox.getField().getText().toStdString());

    const auto next = upwards ? (shown >= highest ? lowest : shown + 1)
                              : (shown <= lowest ? highest : shown - 1);

    plugin.setObjectNumber (ChangeSource::editor, next);
    positionSurface.setObjectNumber (plugin.getObjectNumber());
    arrow.setToggleState (false, juce::dontSendNotification);
}

void CPluginEditor::commitObjectNumber()
{
    // The parameter's range limits the number; the field shows the result when
    // the object's change code comes back. Without a number the field shows
    // the object again.
    if (const auto number = readTypedObjectNumber (objectNumberBox.getField().getText()))
        plugin.setObjectNumber (ChangeSource::editor, *number);
    else
        showObjectNumber();
}

void CPluginEditor::commitAddress()
{
    // Only text that comes back unchanged from parsing and printing is applied:
    // four decimal parts of 0 to 255, without leading zeros.
    const auto typed = addressEditor.getText();

    // The link refuses an address that names no single host; the field
    // then shows the address in use again.
    if (juce::IPAddress (typed).toString() == typed)
        plugin.getLinkConsole().setRendererAddress (ChangeSource::editor, typed);

    if (plugin.getRendererAddress() != typed)
        addressEditor.setText (plugin.getRendererAddress(), false);
}

CLinkLamp::State CPluginEditor::getLinkLampState (bool linkAlive) const
{
    // The controller sends nothing for an object whose "osc on" is not 1,
    // whatever the renderer does.
    if (truncated (plugin.getParameterValue (P::oscOn)) != 1)
        return CLinkLamp::State::off;

    return linkAlive ? CLinkLamp::State::alive : CLinkLamp::State::silent;
}

juce::String CPluginEditor::describeLink() const
{
    const auto status = plugin.getLinkConsole().getLinkStatus();
    return CLinkLamp::describeLink (getLinkLampState (status.alive), status.address, status.millisecondsSinceReport);
}

juce::PopupMenu CPluginEditor::createRendererMenu()
{
    auto& links = plugin.getLinkConsole();

    // The menu may outlive the editor when the host closes the window.
    return RendererMenu::create (links.getRecentRemotes(), links.getRendererInUse(), links.getChosenRenderer(),
                                 [editor = juce::Component::SafePointer<CPluginEditor> (this)] (const RemoteEntry& renderer) {
                                     if (editor != nullptr)
                                         editor->chooseRenderer (renderer);
                                 });
}

void CPluginEditor::showRendererMenu()
{
    // The list opens inside the editor's window, under the field, where a
    // snapshot of the window shows it too.
    createRendererMenu().showMenuAsync (juce::PopupMenu::Options()
                                            .withTargetComponent (&addressEditor)
                                            .withParentComponent (this)
                                            .withMinimumWidth (rendererButton.getRight() - addressEditor.getX()));
}

void CPluginEditor::toggleAdmPanel()
{
    if (admPanel.isVisible())
    {
        admPanel.setVisible (false);
        return;
    }

    // The two panels share their place.
    sessionList.setVisible (false);
    admPanel.refresh();
    admPanel.setVisible (true);
}

void CPluginEditor::toggleSessionList()
{
    if (sessionList.isVisible())
    {
        sessionList.setVisible (false);
        return;
    }

    admPanel.setVisible (false);
    sessionList.open();
}

void CPluginEditor::chooseRenderer (const RemoteEntry& renderer)
{
    // As if the user had typed the address, and the renderer's name is
    // remembered with it, so that the link follows it to another address.
    const juce::String address (renderer.address);
    plugin.getLinkConsole().chooseRenderer (ChangeSource::editor, address, renderer.name);
    addressEditor.setText (plugin.getRendererAddress(), false);
}

void CPluginEditor::commitLayerLevel()
{
    // Only an edited text is a new level: the shown one is rounded to one
    // decimal, and writing it back would move the level (and tell the host
    // and the renderer) just because the focus left the field.
    const auto typed = layerLevelText.getText();

    if (typed == shownLevelText)
        return;

    // The typed level is applied as it is; the fader follows it. Without a
    // number the field shows the level again.
    if (const auto level = readTypedLevel (typed))
        writeParameter (P::layerLevel, *level);

    showLayerLevel();
}

std::optional<int> CPluginEditor::getGestureParameterIndexFor (const juce::Slider* slider) const
{
    const auto triple = getActiveTriple();

    if (slider == &xSlider)
        return triple[0];
    if (slider == &ySlider)
        return triple[1];
    if (slider == &zSlider)
        return triple[2];
    return std::nullopt;
}

std::optional<int> CPluginEditor::getParameterIndexFor (const juce::Slider* slider) const
{
    if (const auto position = getGestureParameterIndexFor (slider))
        return position;

    if (slider == &layerNumberBox)
        return P::layerNumber;
    if (slider == &widthKnob)
        return P::width;
    if (slider == &curveKnob)
        return P::curvePosition;
    if (slider == &reverbKnob)
        return P::reverbLevel;
    if (slider == &spreadKnob)
        return P::spread;
    return std::nullopt;
}

//==============================================================================
void CPluginEditor::textEditorReturnKeyPressed (juce::TextEditor&)
{
    // Taking the focus away makes the field lose it, which commits the text.
    positionSurface.grabKeyboardFocus();
}

void CPluginEditor::textEditorFocusLost (juce::TextEditor& field)
{
    if (&field == &objectNumberBox.getField())
        commitObjectNumber();
    else if (&field == &addressEditor)
        commitAddress();
    else if (&field == &layerLevelText)
        commitLayerLevel();
}

void CPluginEditor::sliderValueChanged (juce::Slider* slider)
{
    if (isSpherical (slider))
        writeSphericalPosition();
    else if (slider == &layerLevelFader)
        applyFaderLevel();
    else if (const auto index = getParameterIndexFor (slider))
        writeParameter (*index, static_cast<float> (slider->getValue()));
}

// Only the position sliders bracket their changes with a user gesture; the
// other controls leave the gesture to the parameter's own timeout.
void CPluginEditor::sliderDragStarted (juce::Slider* slider)
{
    if (const auto index = getGestureParameterIndexFor (slider))
        if (auto* parameter = plugin.getFloatParameter (*index))
            parameter->beginUserGesture();
}

void CPluginEditor::sliderDragEnded (juce::Slider* slider)
{
    if (const auto index = getGestureParameterIndexFor (slider))
        if (auto* parameter = plugin.getFloatParameter (*index))
            parameter->endUserGesture();
}

void CPluginEditor::comboBoxChanged (juce::ComboBox* box)
{
    const auto choice = static_cast<float> (box->getSelectedId() - 1);

    if (box == &spaceBox)
    {
        writeParameter (P::space, choice);
    }
    else if (box == &coordinateBox)
    {
        writeParameter (P::coordinate, choice);
        updateCoordinateControls();
    }
    else if (box == &renderBox)
    {
        writeParameter (P::renderMode, choice);
    }
}

void CPluginEditor::buttonClicked (juce::Button* button)
{
    const auto on = button->getToggleState();
    const auto value = on ? 1.0f : 0.0f;

    if (button == &reverbOnButton)
    {
        writeParameter (P::reverbOn, value);
    }
    else if (button == &oscButton)
    {
        plugin.setOscEnabled (ChangeSource::editor, on ? 1 : 0);
    }
    else if (button == &pairButton)
    {
        writeParameter (P::pairOn, value);
        applyPairLayout (on);
    }
    else if (button == &layerOnButton)
    {
        writeParameter (P::layerOn, value);
    }
    else if (button == &objectNumberBox.getIncrementButton() || button == &objectNumberBox.getDecrementButton())
    {
        stepObjectNumber (*button, button == &objectNumberBox.getIncrementButton());
    }
    else if (button == &rendererButton)
    {
        showRendererMenu();
    }
    else if (button == &admButton)
    {
        toggleAdmPanel();
    }
    else if (button == &othersButton)
    {
        plugin.setOthersShown (on);
        positionSurface.setOthersShown (on);
    }
}

void CPluginEditor::mouseUp (const juce::MouseEvent& event)
{
    if (event.eventComponent == &objectLabel && objectLabel.getLocalBounds().contains (event.getPosition()))
        toggleSessionList();
}

} // namespace cmachine
