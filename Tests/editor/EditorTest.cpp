/*
 * Runs the whole editor against a live plug-in and checks layout, painting and both directions
 * between controls and parameters. Inwards, a test changes a parameter, has its change code posted
 * and ticks the editor, then reads the control; outwards, it sets, clicks or types into a control
 * and reads the parameter. Change codes wait in a slot for each consumer until taken, so some
 * tests stop a timer or clear the codes where a leftover would decide the result. Closing the
 * editor is tested too: the plug-in lives on, and open gestures must have ended.
 */
#include "editor/CPluginEditor.h"
#include "editor/LayerFaderLaw.h"
#include "editor/Palette.h"
#include "editor/SphericalPosition.h"

#include "BoardMarker.h"
#include "EditorTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace cmachine;
using namespace cmachine::testing;

namespace
{
namespace P = ParameterIndex;
using IntBox = juce::Rectangle<int>;

/** Clicks a toggle button the way a mouse click does, without the message loop. */
void click (juce::Button& button)
{
    // The synchronous notification runs the button's listeners before this returns, so a test can
    // read the parameter on its next line without pumping messages.
    button.setToggleState (! button.getToggleState(), juce::sendNotificationSync);
}

/** Records the change gestures that a parameter reports to the host. */
class GestureRecorder : private juce::AudioProcessorParameter::Listener
{
public:
    // Keeps a reference and registers itself with the parameter, so the plug-in has to outlive the
    // recorder. The editor need not: the closing tests rely on the recorder still listening while
    // the editor is destroyed.
    explicit GestureRecorder (juce::AudioProcessorParameter& parameterToWatch) : parameter (parameterToWatch)
    {
        parameter.addListener (this);
    }

    ~GestureRecorder() override { parameter.removeListener (this); }

    // True for the begin of a gesture and false for its end, in the order heard; one complete
    // touch is { true, false }.
    std::vector<bool> gestures;

private:
    // Pure virtual in the listener, so it has to be here although values do not matter to the
    // recorder.
    void parameterValueChanged (int, float) override {}
    void parameterGestureChanged (int, bool starting) override { gestures.push_back (starting); }

    juce::AudioProcessorParameter& parameter;
};

class EditorTest : public EditorFixture
{
protected:
    /** Keeps the refresh from rewriting a field between a test's keystrokes,
        which no user could type as fast as a test does. */
    void stopRefreshing() { editor->stopTimer(); }
};
} // namespace

//==============================================================================
TEST_F (EditorTest, LaysOutEveryChildWithItsNameAndText)
{
    struct Case
    {
        int child;
        const char* name;
        IntBox bounds;
        // Null skips the text check. An empty string does not: the recording note must exist as a
        // label and be blank.
        const char* labelText;
    };
    // The two slider sets share their places, since one set is shown at a time: x and azim have
    // the same bounds, and so do y and dist, and z and elev.
    const Case cases[] {
        // clang-format off
        { surfaceChild,        "",                   { 60, 86, 260, 260 },  nullptr },
        { xSliderChild,        "x",                  { 60, 346, 260, 80 },  nullptr },
        { ySliderChild,        "y",                  { 10, 86, 40, 260 },   nullptr },
        { zSliderChild,        "z",                  { 330, 86, 40, 260 },  nullptr },
        { azimuthChild,        "azim",               { 60, 346, 260, 80 },  nullptr },
        { elevationChild,      "elev",               { 330, 86, 40, 260 },  nullptr },
        { distanceChild,       "dist",               { 10, 86, 40, 260 },   nullptr },
        { objectNumberChild,   "object number",      { 35, 10, 75, 29 },    nullptr },
        { objectLabelChild,    "Source Id Label",    { 5, 10, 30, 30 },     "obj" },
        { layerFaderChild,     "layer level",        { 572, 102, 60, 270 }, nullptr },
        { layerTextChild,      "layerSliderDisplay", { 576, 357, 54, 20 },  nullptr },
        { layerNumberChild,    "layer",              { 573, 47, 60, 50 },   nullptr },
        { widthKnobChild,      "width",              { 400, 112, 58, 80 },  nullptr },
        { widthLabelChild,     "width",              { 400, 90, 58, 22 },   "width" },
        { reverbKnobChild,     "reverb",             { 485, 112, 58, 80 },  nullptr },
        { reverbLabelChild,    "reverb",             { 483, 90, 58, 22 },   "reverb" },
        { curveKnobChild,      "curve pos",          { 485, 298, 58, 80 },  nullptr },
        { curveLabelChild,     "curve pos",          { 485, 276, 58, 22 },  "curve pos" },
        { spaceBoxChild,       "space",              { 225, 55, 95, 22 },   nullptr },
        { spreadKnobChild,     "spread",             { 400, 298, 58, 80 },  nullptr },
        { spreadLabelChild,    "spread",             { 400, 276, 58, 22 },  "spread" },
        { coordinateBoxChild,  "coord",              { 60, 55, 95, 22 },    nullptr },
        { renderBoxChild,      "render",             { 425, 55, 95, 22 },   nullptr },
        { addressFieldChild,   "IP Address",         { 220, 14, 115, 22 },  nullptr },
        { addressLabelChild,   "IP Address Label",   { 185, 12, 25, 25 },   "IP" },
        { outPortLabelChild,   "port label1",        { 287, 5, 150, 25 },   "port out 5341" },
        { inPortLabelChild,    "port label2",        { 287, 19, 150, 25 },  "in 5342" },
        { pairButtonChild,     "pair",               { 115, 10, 58, 30 },   nullptr },
        { oscButtonChild,      "OSC",                { 465, 10, 60, 30 },   nullptr },
        { layerOnButtonChild,  "on",                 { 572, 382, 60, 30 },  nullptr },
        { reverbOnButtonChild, "on",                 { 485, 201, 58, 28 },  nullptr },
        { linkLampChild,       "link lamp",          { 205, 19, 12, 12 },   nullptr },
        { rendererButtonChild, "renderers",          { 335, 14, 12, 22 },   nullptr },
        { admButtonChild,      "ADM",                { 575, 10, 60, 30 },   nullptr },
        { recordingNoteChild,  "recording note",     { 384, 394, 174, 18 }, "" },
        { admPanelChild,       "ADM settings",       { 390, 45, 250, 158 }, nullptr },
        { othersButtonChild,   "others",             { 161, 54, 58, 24 },   nullptr },
        { sessionListChild,    "session list",       { 340, 45, 300, 320 }, nullptr },
        // clang-format on
    };

    openEditor();
    ASSERT_EQ (editor->getBounds(), IntBox (0, 0, 650, 420));
    // Stops the test if the count is off. The loop looks children up by index, and
    // getChildComponent gives null beyond the last one, which must not be dereferenced.
    ASSERT_EQ (editor->getNumChildComponents(), editorChildCount);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto& component = *editor->getChildComponent (c.child);
        EXPECT_EQ (component.getName(), c.name);
        EXPECT_EQ (component.getBounds(), c.bounds);

        if (c.labelText != nullptr)
        {
            EXPECT_EQ (childOf<juce::Label> (*editor, c.child).getText(), c.labelText);
        }
    }
}

// The line shows only where the editor can tell that the host records none
// of the renderer's moves; this test process is no host of that kind.
TEST_F (EditorTest, SaysWhereTheHostRecordsNoneOfTheRenderersMoves)
{
    using Host = juce::PluginHostType;
    struct Case
    {
        juce::AudioProcessor::WrapperType format;
        Host::HostType host;
        bool said;
    };
    // Format and host both have to fit: Ardour with VST3 gets no line, and neither does LV2 in an
    // unknown host.
    const Case cases[] {
        // clang-format off
        { juce::AudioProcessor::wrapperType_LV2,        Host::Ardour,        true },
        { juce::AudioProcessor::wrapperType_VST3,       Host::Ardour,        false },
        { juce::AudioProcessor::wrapperType_LV2,        Host::UnknownHost,   false },
        { juce::AudioProcessor::wrapperType_Standalone, Host::UnknownHost,   false },
        // clang-format on
    };

    for (const auto& c : cases)
        EXPECT_EQ (HostRecordingNote::lineFor (c.format, c.host).isNotEmpty(), c.said)
            << juce::AudioProcessor::getWrapperTypeDescription (c.format) << " in host type " << static_cast<int> (c.host);

    openEditor();
    EXPECT_FALSE (editor->getChildComponent (recordingNoteChild)->isVisible());
}

TEST_F (EditorTest, ChoiceBoxesListTheirItemsInTheDefaultFont)
{
    struct Case
    {
        int child;
        juce::StringArray items;
    };
    const Case cases[] { { spaceBoxChild, { "no space", "space 1", "space 2", "space 3", "space 4" } },
                         // clang-format off
                         { coordinateBoxChild, { "cartesian", "spherical" } },
                         { renderBoxChild, { "min delay", "full delay", "no delay" } } };
    // clang-format on

    openEditor();

    for (const auto& c : cases)
    {
        auto& box = child<juce::ComboBox> (c.child);
        SCOPED_TRACE (box.getName());
        ASSERT_EQ (box.getNumItems(), c.items.size());

        for (int item = 0; item < c.items.size(); ++item)
        {
            EXPECT_EQ (box.getItemText (item), c.items[item]);
            // ComboBox reserves id 0 for "nothing selected", so choice value n has id n + 1. That
            // is why refreshCases expects id 3 for space 2.0.
            EXPECT_EQ (box.getItemId (item), item + 1);
        }

        // The editor is a BoxLookAndFeel but does not apply it to its children.
        const auto& text = childOf<juce::Label> (box, 0);
        // Child 0 of a ComboBox is the label that shows its text. A font as tall as fontHeight
        // would mean that the editor's own look had reached the box.
        EXPECT_LT (text.getFont().getHeight(), BoxLookAndFeel::fontHeight);
    }
}

TEST_F (EditorTest, ShowsTheSliderSetOfTheModeAndTheSpreadOnlyWithThePair)
{
    struct Case
    {
        float coordinate, pair;
        bool cartesianShown, spreadShown;
    };
    // The two switches are independent, so all four combinations are tried: the coordinate mode
    // picks the slider set, and the pair alone decides on the spread knob, its label and the
    // partner on the surface.
    const Case cases[] { { 0, 0, true, false }, { 0, 1, true, true }, { 1, 0, false, false }, { 1, 1, false, true } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("coordinate " + juce::String (c.coordinate) + ", pair " + juce::String (c.pair));
        // Both parameters are set before the editor opens, so this tests the state it builds on
        // opening and not its answer to a change code.
        setParameter (P::coordinate, c.coordinate);
        setParameter (P::pairOn, c.pair);
        openEditor();

        for (const auto cartesian : { xSliderChild, ySliderChild, zSliderChild })
            EXPECT_EQ (editor->getChildComponent (cartesian)->isVisible(), c.cartesianShown) << cartesian;

        for (const auto spherical : { azimuthChild, elevationChild, distanceChild })
            EXPECT_EQ (editor->getChildComponent (spherical)->isVisible(), ! c.cartesianShown) << spherical;

        EXPECT_EQ (child<CKnob> (spreadKnobChild).isVisible(), c.spreadShown);
        EXPECT_EQ (child<CLabel> (spreadLabelChild).isVisible(), c.spreadShown);
        EXPECT_EQ (child<CSurfaceSlider> (surfaceChild).isPairShown(), c.spreadShown);
        // Closed inside the loop, so that the next case gets an editor built from its own
        // parameters.
        editor.reset();
    }
}

//==============================================================================
namespace
{
struct RefreshCase
{
    const char* what;
    int index;
    float value;
    // The slot in which the editor looks for this control's code. It decides whether a code from
    // the host reaches the control, as the test below checks.
    int slot;
    int code;
    // A plain function pointer is enough, because the lambdas in the table capture nothing and get
    // the editor passed in.
    double (*read) (CPluginEditor&);
    // What read returns afterwards, in the control's own scale, which need not be the parameter's:
    // the layer fader stands at -78 for a level of -60, and a choice box gives the value plus one.
    double expected;
};

double sliderValue (CPluginEditor& e, int index) { return childOf<juce::Slider> (e, index).getValue(); }
// Gives a toggle as 1 or 0, so that buttons fit the same read signature as sliders and boxes.
double toggleState (CPluginEditor& e, int index) { return childOf<juce::Button> (e, index).getToggleState() ? 1.0 : 0.0; }
double selectedId (CPluginEditor& e, int index) { return childOf<juce::ComboBox> (e, index).getSelectedId(); }

// Each changes its parameter away from the value it has when the editor opens.
const RefreshCase refreshCases[] {
    // clang-format off
    { "x",            P::x,             0.25f, ConsumerSlot::editor, ChangeCode::position1,
      [] (CPluginEditor& e) { return sliderValue (e, xSliderChild); }, 0.25 },
    { "layer text",   P::layerLevel,    -24.0f, ConsumerSlot::editor, ChangeCode::layerLevel,
      [] (CPluginEditor& e) { return childOf<juce::TextEditor> (e, layerTextChild).getText().getDoubleValue(); }, -24.0 },
    { "layer fader",  P::layerLevel,    -60.0f, ConsumerSlot::editor, ChangeCode::layerLevel,
      [] (CPluginEditor& e) { return sliderValue (e, layerFaderChild); }, -78.0 },
    { "layer number", P::layerNumber,   7.0f,  ConsumerSlot::editor, ChangeCode::layerNumber,
      [] (CPluginEditor& e) { return sliderValue (e, layerNumberChild); }, 7.0 },
    { "layer on",     P::layerOn,       0.0f,  ConsumerSlot::editor, ChangeCode::layerOn,
      [] (CPluginEditor& e) { return toggleState (e, layerOnButtonChild); }, 0.0 },
    { "width",        P::width,         1.5f,  ConsumerSlot::editor, ChangeCode::width,
      [] (CPluginEditor& e) { return sliderValue (e, widthKnobChild); }, 1.5 },
    { "curve",        P::curvePosition, 0.4f,  ConsumerSlot::editor, ChangeCode::curvePosition,
      [] (CPluginEditor& e) { return sliderValue (e, curveKnobChild); }, 0.4 },
    { "reverb level", P::reverbLevel,   -30.0f, ConsumerSlot::editor, ChangeCode::reverbLevel,
      [] (CPluginEditor& e) { return sliderValue (e, reverbKnobChild); }, -30.0 },
    { "spread",       P::spread,        0.3f,  ConsumerSlot::editor, ChangeCode::spread,
      [] (CPluginEditor& e) { return sliderValue (e, spreadKnobChild); }, 0.3 },
    { "object number", P::objectNumber, 9.0f,  ConsumerSlot::editor, ChangeCode::objectIdentity,
      [] (CPluginEditor& e) { return childOf<CDigital> (e, objectNumberChild).getField().getText().getDoubleValue(); }, 9.0 },
    { "reverb on",    P::reverbOn,      0.0f,  ConsumerSlot::editorSecondary, ChangeCode::reverbOn,
      [] (CPluginEditor& e) { return toggleState (e, reverbOnButtonChild); }, 0.0 },
    { "osc on",       P::oscOn,         0.0f,  ConsumerSlot::editorSecondary, ChangeCode::oscSwitch,
      [] (CPluginEditor& e) { return toggleState (e, oscButtonChild); }, 0.0 },
    { "pair on",      P::pairOn,        1.0f,  ConsumerSlot::editorSecondary, ChangeCode::pairOn,
      [] (CPluginEditor& e) { return toggleState (e, pairButtonChild); }, 1.0 },
    { "space",        P::space,         2.0f,  ConsumerSlot::editorSecondary, ChangeCode::space,
      [] (CPluginEditor& e) { return selectedId (e, spaceBoxChild); }, 3.0 },
    { "render mode",  P::renderMode,    2.0f,  ConsumerSlot::editorSecondary, ChangeCode::renderMode,
      [] (CPluginEditor& e) { return selectedId (e, renderBoxChild); }, 3.0 },
    { "coordinate",   P::coordinate,    1.0f,  ConsumerSlot::editorSecondary, ChangeCode::coordinate,
      [] (CPluginEditor& e) { return selectedId (e, coordinateBoxChild); }, 2.0 },
    // clang-format on
};
} // namespace

TEST_F (EditorTest, EachControlFollowsItsCodeInItsSlotAndHostCodesSkipSlotOne)
{
    openEditor();
    // Settles the editor first, so that a code still pending from opening cannot change a control
    // between two readings.
    tick();

    for (const auto& c : refreshCases)
    {
        SCOPED_TRACE (c.what);
        const auto before = c.read (*editor);
        // If the control showed the expected value already, the checks below would pass without
        // any refresh.
        ASSERT_NE (before, c.expected);

        setParameter (c.index, c.value, ChangeSource::host);
        // Setting the parameter also posts its code. The code has to arrive before it can be taken
        // away; one that came later would update the control and spoil the next check.
        waitForDelivery (*plugin);
        // With the code taken from both editor slots, the parameter has changed but nothing tells
        // the editor. A control that moves now reads the value on each tick instead of waiting for
        // its code.
        plugin->takeChange (ConsumerSlot::editor, c.code);
        plugin->takeChange (ConsumerSlot::editorSecondary, c.code);
        editor->timerCallback();
        EXPECT_EQ (c.read (*editor), before) << "a changed value without its code";

        plugin->postChange (ChangeSource::host, c.code);
        tick();

        // The same code is posted for each row, but from the host it reaches the editor slot
        // alone. A control fed by editorSecondary must therefore keep its old value until the link
        // posts the code below.
        if (c.slot == ConsumerSlot::editor)
            EXPECT_NEAR (c.read (*editor), c.expected, 1.0e-4) << "the code from the host";
        else
            EXPECT_EQ (c.read (*editor), before) << "the host's code does not reach slot 1";

        // For a control in the editor slot this repeats an update already made; for one in
        // editorSecondary it is the first code to get through.
        plugin->postChange (ChangeSource::link, c.code);
        tick();
        EXPECT_NEAR (c.read (*editor), c.expected, 1.0e-4) << "the code from the renderer link";
    }
}

TEST_F (EditorTest, TheAddressAndThePortsFollowTheController)
{
    openEditor();
    tick();
    auto& address = child<juce::TextEditor> (addressFieldChild);
    EXPECT_EQ (address.getText(), "127.0.0.1");

    // Nothing is typed here. The address changes in the controller, as if the link had set it, and
    // the field has to pick it up on the next tick.
    CController::getInstance()->setRendererAddress (ChangeSource::link, "10.0.0.7");
    tick();
    EXPECT_EQ (address.getText(), "10.0.0.7");

    auto& outPort = child<juce::Label> (outPortLabelChild);
    auto& inPort = child<juce::Label> (inPortLabelChild);
    // The ports themselves do not change, so the labels are spoilt by hand: the right text can
    // come back only if portsReset makes the editor write them again.
    outPort.setText ("stale", juce::dontSendNotification);
    inPort.setText ("stale", juce::dontSendNotification);
    plugin->postChange (ChangeSource::link, ChangeCode::portsReset);
    tick();
    EXPECT_EQ (outPort.getText(), "port out 5341");
    EXPECT_EQ (inPort.getText(), "in 5342");
}

TEST_F (EditorTest, TheTimerSlowsAfterSixteenQuietTicksAndSpeedsUpOnAChange)
{
    openEditor();
    EXPECT_EQ (editor->getTimerInterval(), CPluginEditor::busyIntervalMs);
    tick();

    // A snapshot recall changes nothing the editor shows; its code must still
    // count once and then let the editor go quiet again.
    for (const auto snapshot : { 0.0f, 7.0f })
    {
        // The first round, with 0, changes nothing and counts from the tick above. In the second
        // the editor is already idle, so the recall has to bring it back to the busy interval
        // before the count starts again.
        if (snapshot > 0.0f)
        {
            setParameter (P::snapshotNumber, snapshot);
            tick();
            EXPECT_EQ (editor->getTimerInterval(), CPluginEditor::busyIntervalMs) << "a change speeds it up";
        }

        // Both sides of the limit are checked: the busy interval must hold through tick 15 and
        // give way at tick 16.
        for (int quiet = 1; quiet <= 15; ++quiet)
        {
            // Called directly and without pumping messages, so the real timer, which fires from
            // the message loop, adds no ticks to the count.
            editor->timerCallback();
            ASSERT_EQ (editor->getTimerInterval(), CPluginEditor::busyIntervalMs) << "after " << quiet << " quiet ticks";
        }

        editor->timerCallback();
        EXPECT_EQ (editor->getTimerInterval(), CPluginEditor::idleIntervalMs) << "after 16 quiet ticks";
    }
}

//==============================================================================
TEST_F (EditorTest, OpeningInSphericalModeLeavesThePositionAlone)
{
    // The mode and position are set before opening. On opening, the spherical sliders are filled
    // from the position; if that filling were taken for a user's move, the position would go
    // through angles and distance and come back slightly changed.
    setParameter (P::coordinate, 1.0f);
    setParameter (P::x, 0.8f);
    setParameter (P::y, 0.3f);
    setParameter (P::z, 0.6f);

    openEditor();
    // Gives a late notification 200 ms to arrive, so that a delayed write to the position is
    // caught as well.
    pumpMessages (200);

    EXPECT_FLOAT_EQ (parameter (P::x), 0.8f);
    EXPECT_FLOAT_EQ (parameter (P::y), 0.3f);
    EXPECT_FLOAT_EQ (parameter (P::z), 0.6f);

    const auto expected = SphericalPosition::fromCartesian ({ 0.8f, 0.3f, 0.6f }, 0.0f);
    // The sliders may be off by the given tolerances, while the parameters above have to match as
    // floats: the display may round, the position may not.
    EXPECT_NEAR (child<CSlider> (azimuthChild).getValue(), expected.azimuth, 0.25);
    EXPECT_NEAR (child<CSlider> (elevationChild).getValue(), expected.elevation, 0.25);
    EXPECT_NEAR (child<CSlider> (distanceChild).getValue(), expected.distance, 0.005);
}

TEST_F (EditorTest, SwitchingToSphericalShowsTheCurrentPositionThere)
{
    // With y and z in the middle, x = 1 is the centre of the right edge, which the test expects as
    // distance 1, azimuth 90 and elevation 0.
    setParameter (P::x, 1.0f);
    openEditor();
    tick();

    child<juce::ComboBox> (coordinateBoxChild).setSelectedId (2, juce::sendNotificationSync);
    EXPECT_EQ (parameter (P::coordinate), 1.0f);
    EXPECT_FALSE (child<CSlider> (xSliderChild).isVisible());
    EXPECT_TRUE (child<CSlider> (azimuthChild).isVisible());
    EXPECT_DOUBLE_EQ (child<CSlider> (azimuthChild).getValue(), 90.0);
    // The slider's value and its text have opposite signs: 90 is shown as -90.00.
    EXPECT_EQ (child<CSlider> (azimuthChild).getDisplayedValueText(), "-90.00");
    EXPECT_DOUBLE_EQ (child<CSlider> (elevationChild).getValue(), 0.0);
    EXPECT_DOUBLE_EQ (child<CSlider> (distanceChild).getValue(), 1.0);

    // A hidden slider can still be given a value and still notifies. The editor has to look at the
    // mode before it writes, or 0.2 would replace the position.
    child<CSlider> (xSliderChild).setValue (0.2, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (parameter (P::x), 1.0f) << "the hidden set writes nothing";
}

TEST_F (EditorTest, ThePositionSlidersWriteTheActiveTriple)
{
    struct Case
    {
        int activePosition;
        int written, untouched;
    };
    // The same slider serves both triples: active position 1 makes it write x, and 2 makes it
    // write x2.
    const Case cases[] { { 1, P::x, P::x2 }, { 2, P::x2, P::x } };

    openEditor();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.activePosition);
        plugin->setActivePosition (c.activePosition);
        // Both parameters start each round at 0.5, so that a write to the wrong one stands out.
        setParameter (P::x, 0.5f);
        setParameter (P::x2, 0.5f);

        child<CSlider> (xSliderChild).setValue (0.3, juce::sendNotificationSync);
        EXPECT_NEAR (parameter (c.written), 0.3f, 1.0e-6f);
        EXPECT_FLOAT_EQ (parameter (c.untouched), 0.5f);

        // A double-click resets the slider inside a user gesture on that coordinate.
        GestureRecorder recorder (*plugin->getParameters()[c.written]);
        // The point is in the slider's own coordinates, 130 being the middle of its 260 pixels.
        // The reset also prepares the next round: JUCE notifies nobody when a slider is set to the
        // value it has, so setting 0.3 twice in a row would write nothing.
        SyntheticMouse (child<CSlider> (xSliderChild)).doubleClick ({ 130, 30 });
        EXPECT_FLOAT_EQ (parameter (c.written), 0.5f);
        EXPECT_EQ (recorder.gestures, (std::vector<bool> { true, false }));
    }
}

TEST_F (EditorTest, TheSphericalSlidersWriteTheActiveTriple)
{
    struct Case
    {
        int activePosition;
        // Index of the triple's x. The checks reach y and z as first + 1 and first + 2, so the
        // three must stay next to each other in ParameterIndex.
        int first, other;
    };
    const Case cases[] { { 1, P::x, P::x2 }, { 2, P::x2, P::x } };

    setParameter (P::coordinate, 1.0f);
    openEditor();
    auto& azimuth = child<CSlider> (azimuthChild);
    auto& distance = child<CSlider> (distanceChild);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.activePosition);
        plugin->setActivePosition (c.activePosition);
        // At distance 0 an azimuth does not move the point. The distance set next carries it from
        // the middle to the edge, and x goes from 0.5 to 0.
        azimuth.setValue (-90.0, juce::sendNotificationSync);
        distance.setValue (1.0, juce::sendNotificationSync);

        EXPECT_NEAR (parameter (c.first), 0.0f, 1.0e-3f) << "azimuth -90 at distance 1 is the left edge";
        EXPECT_NEAR (parameter (c.first + 1), 0.5f, 1.0e-3f);
        EXPECT_NEAR (parameter (c.first + 2), 0.5f, 1.0e-3f);
        EXPECT_FLOAT_EQ (parameter (c.other), 0.5f);

        // Brings the point back to the middle. The second round expects the first triple at 0.5 as
        // its untouched one, and its own step to distance 1 has to be a change again.
        distance.setValue (0.0, juce::sendNotificationSync);
    }
}

TEST_F (EditorTest, TheFaderWritesTheLevelByItsLaw)
{
    openEditor();
    // The fader has its own scale, so the wanted level is converted first, and the editor has to
    // convert it back to arrive at -24.
    child<DbSlider2> (layerFaderChild).setValue (LayerFaderLaw::toFader (-24.0f), juce::sendNotificationSync);

    EXPECT_NEAR (parameter (P::layerLevel), -24.0f, 0.01f);
    // No tick lies in between: moving the fader has to update the text field by itself.
    EXPECT_EQ (child<juce::TextEditor> (layerTextChild).getText(), "-24.0");
}

TEST_F (EditorTest, ATypedLayerLevelIsAppliedAsTyped)
{
    struct Case
    {
        const char* typed;
        float level;
        const char* shown;
    };
    // The parameter keeps the number as typed while the field shows one decimal: 5.55 is stored as
    // 5.55 and reads "5.5". Levels stay within -84 and 12, so -100 becomes -84 and 13 becomes 12.
    const Case cases[] { { "-6", -6.0f, "-6.0" }, { "5.55", 5.55f, "5.5" }, { "-100", -84.0f, "-84.0" }, { "13", 12.0f, "12.0" } };

    openEditor();
    stopRefreshing();
    auto& field = child<juce::TextEditor> (layerTextChild);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.typed);
        typeAndLeave (field, c.typed);
        // Polled and not read once, so that the test does not depend on the level being set before
        // typeAndLeave returns.
        EXPECT_TRUE (waitUntil ([&] { return std::abs (parameter (P::layerLevel) - c.level) < 1.0e-4f; }));
        EXPECT_EQ (field.getText(), c.shown);
        EXPECT_NEAR (child<DbSlider2> (layerFaderChild).getValue(), LayerFaderLaw::toFader (c.level), 0.01);
    }
}

TEST_F (EditorTest, LeavingTheLevelFieldChangesTheLevelOnlyForAnEditedNumber)
{
    // Typed is null where the field is left without typing.
    struct Case
    {
        const char* what;
        const char* typed;
        float level;
        const char* shown;
    };
    // The field shows -10.53 as "-10.5", so writing the shown text back would shift the level by
    // 0.03. Leaving an untouched field must therefore write nothing, and a text that is no number
    // counts as not edited. "-.5" is a number and goes through.
    const Case cases[] { { "untouched", nullptr, -10.53f, "-10.5" }, { "emptied", "", -10.53f, "-10.5" },
                         // clang-format off
                         { "lone minus", "-", -10.53f, "-10.5" }, { "lone point", ".", -10.53f, "-10.5" },
                         { "two signs", "--5", -10.53f, "-10.5" }, { "no leading digit", "-.5", -0.5f, "-0.5" } };
    // clang-format on

    openEditor();
    stopRefreshing();
    // Keeps the controller from working off its slot in the background; a code it had taken would
    // look below like one that was never posted.
    CController::getInstance()->stopTimer();
    auto& field = child<juce::TextEditor> (layerTextChild);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Set as if by the link, which leaves no code pending for the controller. One found there
        // after the field is left must then come from the field.
        setParameter (P::layerLevel, -10.53f, ChangeSource::link);
        tick();
        ASSERT_EQ (field.getText(), "-10.5");

        if (c.typed == nullptr)
            leave (field);
        else
            typeAndLeave (field, c.typed);

        EXPECT_NEAR (parameter (P::layerLevel), c.level, 1.0e-4f);
        EXPECT_EQ (field.getText(), c.shown);
        // The exact float comparison is meant, since both sides are the same literal. It makes
        // "-.5" the one row that expects a code for the renderer.
        EXPECT_EQ (plugin->isChangePending (ConsumerSlot::controller, ChangeCode::layerLevel), c.level != -10.53f)
            << "what goes to the renderer";
        // A code left over from one case would be taken for the next one's, so each case starts
        // with empty slots.
        ASSERT_TRUE (forgetAllCodes (*plugin));
    }
}

TEST_F (EditorTest, AnEmptiedObjectFieldKeepsTheObject)
{
    struct Case
    {
        const char* typed;
        int object;
    };
    // The fraction is cut off, so "12.9" selects object 12. Cut in the same way, ".5" would be 0,
    // which is no object number, so it keeps object 7 just as an empty field does.
    const Case cases[] { { "", 7 }, { ".", 7 }, { ".5", 7 }, { "12.9", 12 } };

    openEditor();
    stopRefreshing();
    auto& field = child<CDigital> (objectNumberChild).getField();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.typed);
        plugin->setObjectNumber (ChangeSource::host, 7);
        tick();
        ASSERT_EQ (field.getText(), "7");

        typeAndLeave (field, c.typed);
        EXPECT_EQ (plugin->getObjectNumber(), c.object);

        if (c.object == 7)
        {
            EXPECT_EQ (field.getText(), "7") << "the field shows the object again";
        }
    }
}

TEST_F (EditorTest, TheAddressIsAppliedOnlyInItsPlainFormOrAsAHostName)
{
    struct Case
    {
        const char* typed;
        bool applied;
    };
    // The leading-zero form is refused and not rewritten. What is applied is thus exactly what was
    // typed, trailing dot included, and the check below can compare with the typed text.
    const Case cases[] {
        // clang-format off
        { "192.168.1.20", true }, { "192.168.001.020", false }, { "192.168.1", false }, { "300.1.1.1", false }, { "", false },
        { "10.0.0.1", true },
        // No single host: every one of a subnet's (the tests' namespace has loopback alone), or a group.
        { "255.255.255.255", false }, { "127.255.255.255", false }, { "224.0.0.1", false },
        // A host name, as typed; the field takes no other characters, and of
        // those it takes, these are no name.
        { "renderer.studio.example", true }, { "Renderer-2", true }, { "renderer.local.", true },
        { "-renderer", false }, { "renderer..example", false }, { "renderer-.example", false },
        // clang-format on
    };

    openEditor();
    stopRefreshing();
    auto& field = child<juce::TextEditor> (addressFieldChild);
    auto* controller = CController::getInstance();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.typed);
        const auto before = controller->getRendererAddress();
        typeAndLeave (field, c.typed);

        if (c.applied)
        {
            EXPECT_TRUE (waitUntil ([&] { return controller->getRendererAddress() == c.typed; }));
        }
        else
        {
            // The field is waited for first. Once it shows the old address again the input has
            // been dealt with, and a single look at the controller is enough.
            EXPECT_TRUE (waitUntil ([&] { return field.getText() == before; })) << "the field shows the address in use again";
            EXPECT_EQ (controller->getRendererAddress(), before);
        }
    }
}

TEST_F (EditorTest, TheArrowsStepTheObjectNumberAndWrapAround)
{
    struct Case
    {
        const char* shown;
        bool up;
        int expected;
    };
    // Results stay within 1 and 128: up from 128 gives 1, and down from 1 gives 128. Texts outside
    // that range end there too: an empty field steps down to 128, and "500" steps up to 1 and down
    // to 128, not to 499.
    const Case cases[] { { "64", true, 65 }, { "64", false, 63 }, { "128", true, 1 }, { "1", false, 128 }, { "", false, 128 }, { "500", true, 1 }, { "500", false, 128 } };

    openEditor();
    auto& digital = child<CDigital> (objectNumberChild);
    const auto& surface = child<CSurfaceSlider> (surfaceChild);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.shown) + (c.up ? " >" : " <"));
        // The plug-in's object differs from the number in the field, so a result of 49 or 51 would
        // show that the arrow stepped from the object and not from the text.
        plugin->setObjectNumber (ChangeSource::host, 50);
        // The false keeps setText from notifying, so the text is not handled as typed input before
        // the arrow is clicked.
        digital.getField().setText (c.shown, false);
        auto& arrow = c.up ? digital.getIncrementButton() : digital.getDecrementButton();

        click (arrow);
        EXPECT_EQ (plugin->getObjectNumber(), c.expected);
        EXPECT_EQ (surface.getObjectNumber(), c.expected);
        EXPECT_FALSE (arrow.getToggleState()) << "the arrow does not stay lit";
    }

    // 128 is the result of the last row. The object and the surface were right at once after each
    // click, but the field is checked after a tick, which handles the object's code.
    tick();
    EXPECT_EQ (digital.getField().getText(), "128") << "the field follows the object's code";
}

TEST_F (EditorTest, ClosingTheEditorMidDragEndsTheSurfacesGestures)
{
    struct Case
    {
        const char* what;
        juce::Point<float> ball;
        int x, y;
    };
    // The balls are given in the surface's own pixels. A coordinate of 0.5 lies at 130, the middle
    // of 260; 0.8 lies at 194 from the left but at 66 from the top, because y grows upwards.
    const Case cases[] { { "main ball", { 130, 130 }, P::x, P::y }, { "partner", { 194, 66 }, P::x2, P::y2 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        openEditor();
        // The partner ball can be grabbed only while the pair is on, so the second case depends on
        // this.
        setParameter (P::pairOn, 1.0f, ChangeSource::link);
        // As the host sets them, without a gesture of their own.
        plugin->getParameters()[P::x2]->setValueNotifyingHost (0.8f);
        plugin->getParameters()[P::y2]->setValueNotifyingHost (0.8f);
        tick();

        // Created after the positions are set and the editor has ticked, so that they hear the
        // drag alone. They outlive the editor, whose destruction has to produce the ends they wait
        // for.
        GestureRecorder xGestures (*plugin->getParameters()[c.x]);
        GestureRecorder yGestures (*plugin->getParameters()[c.y]);
        SyntheticMouse mouse (child<CSurfaceSlider> (surfaceChild));
        // Starts with no button held: the previous round ended in the middle of a drag and never
        // released the mouse.
        mouse.release();
        mouse.press (c.ball);
        mouse.dragTo (c.ball + juce::Point<float> (20, 20));
        // A press that missed the ball would open no gesture, and the checks after closing would
        // then say nothing.
        ASSERT_TRUE (plugin->getFloatParameter (c.x)->getGesture().isUserGestureOpen());

        // No mouse-up follows, so the gestures on both axes have to be ended while the editor is
        // being destroyed.
        editor.reset();

        for (const auto index : { c.x, c.y })
            EXPECT_FALSE (plugin->getFloatParameter (index)->getGesture().isUserGestureOpen()) << index;

        EXPECT_EQ (xGestures.gestures, (std::vector<bool> { true, false })) << "the host sees the touch end";
        EXPECT_EQ (yGestures.gestures, (std::vector<bool> { true, false }));
    }
}

// On Linux a VST3 host lends its UI thread to the plug-in only while the
// editor is open: a renderer's gesture still open when it closes would end
// where the host can no longer hear it, and leave the host touching.
TEST_F (EditorTest, ClosingTheEditorEndsTheRenderersOpenGestures)
{
    openEditor();
    GestureRecorder widthGestures (*plugin->getParameters()[P::width]);
    // A value from the link opens a gesture by itself and leaves it open; nothing has ended it
    // when the editor closes.
    setParameter (P::width, 1.5f, ChangeSource::link);
    ASSERT_EQ (widthGestures.gestures, (std::vector<bool> { true }));

    editor.reset();
    EXPECT_EQ (widthGestures.gestures, (std::vector<bool> { true, false })) << "the host sees the touch end";

    // Runs one tick more than idleTicksToClose. If the parameter still took its gesture for open,
    // the idle count would run out here and report a second end to the host.
    for (int tick = 0; tick <= ParameterGesture::idleTicksToClose; ++tick)
        plugin->tickGestures();

    EXPECT_EQ (widthGestures.gestures, (std::vector<bool> { true, false })) << "and no second end";
}

TEST_F (EditorTest, ThePairButtonShowsTheSpreadAndOnlyThenLetsItWrite)
{
    openEditor();
    auto& pair = child<CButton> (pairButtonChild);
    auto& spread = child<CKnob> (spreadKnobChild);

    click (pair);
    EXPECT_EQ (parameter (P::pairOn), 1.0f);
    EXPECT_TRUE (spread.isVisible());
    EXPECT_TRUE (child<CLabel> (spreadLabelChild).isVisible());
    EXPECT_TRUE (child<CSurfaceSlider> (surfaceChild).isPairShown());
    spread.setValue (0.4, juce::sendNotificationSync);
    EXPECT_NEAR (parameter (P::spread), 0.4f, 1.0e-6f);

    click (pair);
    EXPECT_EQ (parameter (P::pairOn), 0.0f);
    EXPECT_FALSE (spread.isVisible());
    EXPECT_FALSE (child<CSurfaceSlider> (surfaceChild).isPairShown());
    // Hiding the knob does not stop it from taking a value and notifying. The parameter has to
    // keep 0.4 from before, so the editor must check the pair before it writes.
    spread.setValue (1.7, juce::sendNotificationSync);
    EXPECT_NEAR (parameter (P::spread), 0.4f, 1.0e-6f);
}

TEST_F (EditorTest, TheSwitchesWriteTheirParameters)
{
    struct Case
    {
        int child;
        int index;
    };
    const Case cases[] { { layerOnButtonChild, P::layerOn }, { reverbOnButtonChild, P::reverbOn }, { oscButtonChild, P::oscOn } };

    openEditor();
    tick();

    for (const auto& c : cases)
    {
        auto& button = child<CButton> (c.child);
        SCOPED_TRACE (button.getName());
        // The loop expects the switches to be on at the start, so that the first click writes 0
        // and the second 1.
        ASSERT_TRUE (button.getToggleState());

        click (button);
        EXPECT_EQ (parameter (c.index), 0.0f);
        click (button);
        EXPECT_EQ (parameter (c.index), 1.0f);
    }

    // The loop left the switch on, so this click turns it off. The loop checked the parameter;
    // this checks the processor's own state of the link.
    click (child<CButton> (oscButtonChild));
    EXPECT_EQ (plugin->getOscEnabled(), 0) << "the OSC switch also turns the link off";
}

//==============================================================================
TEST_F (EditorTest, PaintsBackgroundPanelDividersAndLogo)
{
    openEditor();
    const auto image = render (*editor);

    EXPECT_TRUE (hasColour (image, 1, 1, Palette::background)) << "background";
    // The point lies where a square panel would already show its own colour; background here means
    // that the corner is cut round.
    EXPECT_TRUE (hasColour (image, 2, 45, Palette::background)) << "the panel's round corner";
    EXPECT_TRUE (hasColour (image, 375, 100, Palette::panel)) << "panel";

    // Samples on both sides fix each divider's place: for 380, the pixels 380 and 382 have the
    // background colour, while 378 and 383 belong to the panel.
    for (const auto divider : { 380, 560 })
    {
        SCOPED_TRACE (divider);
        EXPECT_TRUE (hasColour (image, divider - 2, 200, Palette::panel));
        EXPECT_TRUE (hasColour (image, divider, 200, Palette::background));
        EXPECT_TRUE (hasColour (image, divider + 2, 200, Palette::background));
        EXPECT_TRUE (hasColour (image, divider + 3, 200, Palette::panel));
        EXPECT_TRUE (hasColour (image, divider + 1, 20, Palette::background));
    }

    // The logo's ball, drawn at (8, 370).
    EXPECT_TRUE (hasColour (image, 8 + 18, 370 + 24, Palette::accent)) << "logo";
}
