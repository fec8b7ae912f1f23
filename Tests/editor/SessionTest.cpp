/*
 * Runs several plugin instances against the one shared CController and checks what their editors
 * make of the rest of the session: other objects drawn on the surface, the warning on a number
 * field, the rows of the session list. The tests change numbers, parameters or track names on the
 * instances, or hand the controller a renderer report or a set of other computers. refreshAll then
 * carries this to the editors in a fixed order, delivery, controller, editors, after which pixels,
 * tooltips and rows are read. The fixture owns the extra instances and their editors, and an
 * editor has to go before the instance it shows.
 */
#include "editor/Palette.h"
#include "editor/SessionListPanel.h"
#include "link/IncomingReport.h"

#include "EditorTestSupport.h"
#include "OscMessageReport.h"
#include "TrackNames.h"

#include <juce_osc/juce_osc.h>

#include <gtest/gtest.h>

using namespace cmachine;
using namespace cmachine::testing;

namespace
{
namespace P = ParameterIndex;

// JUCE hands back the editor already open for this instance or makes a new one, and the caller
// becomes its owner. The cast gives null for an editor of another type.
CPluginEditor* editorOf (CPlugin& instance)
{
    return dynamic_cast<CPluginEditor*> (instance.createEditorIfNeeded());
}

/** The editor's instance and others of the same session, each an object of its own. */
class SessionTest : public EditorFixture
{
protected:
    void TearDown() override
    {
        // Editors go first, since a JUCE editor refers to its processor until it is destroyed. The
        // extra instances are released only after the base fixture has torn down its own part.
        otherEditors.clear();
        EditorFixture::TearDown();
        others.clear();
    }

    /** Another computer as the session heard it announce what it drives. */
    static void otherComputersDrive (std::vector<std::pair<std::string, std::vector<int>>> computers)
    {
        std::vector<ComputerRecord> records;

        for (const auto& [name, objects] : computers)
        {
            // The reference is good only until the next append, which may move the records, so it
            // is not kept beyond one pass of the loop.
            auto& record = records.emplace_back();
            record.name = name;
            // The size is read after the append, so the first computer gets 1 and the second 2,
            // and those of one call differ.
            record.address = "10.0.0." + std::to_string (records.size());

            for (const auto number : objects)
                record.session.setDriven (number, true);
        }

        // The list is handed over as a whole and stands for the other computers from then on. A
        // test makes them leave by passing an empty one.
        CController::getInstance()->computerSession().setOtherComputers (std::move (records));
    }

    CPlugin& addOther (int objectNumber, float x, float y)
    {
        // Held by pointer, so the reference returned here stays good when later calls make the
        // vector grow.
        others.push_back (std::make_unique<CPlugin>());
        auto& other = *others.back();
        other.setObjectNumber (ChangeSource::host, objectNumber);
        other.setParameterValue (ChangeSource::host, P::x, x);
        other.setParameterValue (ChangeSource::host, P::y, y);
        return other;
    }

    CPluginEditor& openEditorOf (CPlugin& other)
    {
        // To be called once for an instance while its editor is open: a second call would get the
        // same editor back from JUCE and give it two owners.
        otherEditors.emplace_back (editorOf (other));
        return *otherEditors.back();
    }

    /** What the controller's tick and then each editor's refresh make of everything changed so far. */
    void refreshAll()
    {
        // Changes are delivered asynchronously, so the instances are waited for first. Otherwise a
        // refresh could run before a change has arrived, and the checks after it would depend on
        // timing.
        waitForDelivery (*plugin);

        for (auto& other : others)
            waitForDelivery (*other);

        // The controller's tick comes before the editors' refresh, so that what it changes is in
        // place when they read it. The callbacks are run by hand, which keeps the tests free of
        // real timer intervals. The fixture's own editor is used without a check, so openEditor
        // has to come before refreshAll.
        CController::getInstance()->timerCallback();
        editor->timerCallback();

        for (auto& otherEditor : otherEditors)
            otherEditor->timerCallback();
    }

    CSurfaceSlider& surface() { return child<CSurfaceSlider> (surfaceChild); }
    juce::Button& othersButton() { return child<juce::Button> (othersButtonChild); }
    SessionListPanel& sessionList() { return child<SessionListPanel> (sessionListChild); }

    static juce::TextEditor& numberField (CPluginEditor& anEditor)
    {
        // The editor is a parameter so that the same helper reads the fixture's own editor and
        // those in otherEditors.
        return childOf<CDigital> (anEditor, objectNumberChild).getField();
    }

    static bool isFlagged (juce::TextEditor& field)
    {
        // Judged by what the user sees, the field's background, and not by asking the session
        // about duplicates.
        return field.findColour (juce::TextEditor::backgroundColourId) == Palette::warning;
    }

    /** Where the surface draws a position, in pixels. */
    static juce::Point<int> pixelOf (float x, float y)
    {
        // Takes the surface as 260 pixels in both directions with the inset left free on each
        // side. With an inset of 22, the figure behind the pixel positions in the surface tests,
        // the span is 216 and (0.25, 0.75) lands on pixel (76, 76). The y axis is turned over
        // because it grows upwards while pixels count downwards.
        constexpr auto span = 260 - 2 * CSurfaceSlider::inset;
        return { juce::roundToInt (span * x) + CSurfaceSlider::inset, juce::roundToInt ((1.0f - y) * span) + CSurfaceSlider::inset };
    }

    std::vector<std::unique_ptr<CPlugin>> others;
    std::vector<std::unique_ptr<CPluginEditor>> otherEditors;
};
} // namespace

//==============================================================================
TEST_F (SessionTest, OthersAreDrawnDimmedAtTheirPositionsInBothCoordinateViews)
{
    addOther (2, 0.25f, 0.75f);
    // Object 3 gets its osc switched off and a partner, so one instance gives two hollow balls to
    // look for beside the filled one of object 2.
    auto& hollow = addOther (3, 0.75f, 0.25f);
    hollow.setOscEnabled (ChangeSource::host, 0);
    hollow.setParameterValue (ChangeSource::host, P::pairOn, 1.0f);
    hollow.setParameterValue (ChangeSource::host, P::x2, 0.75f);
    hollow.setParameterValue (ChangeSource::host, P::y2, 0.75f);
    openEditor();

    struct Ball
    {
        const char* what;
        juce::Point<int> centre;
        bool filled;
    };

    // In pixels the centres are (76, 76), (184, 184) and (184, 76), far enough apart that no probe
    // meets a neighbour's ball.
    const Ball balls[] {
        { "object 2", pixelOf (0.25f, 0.75f), true },
        { "object 3, osc off", pixelOf (0.75f, 0.25f), false },
        { "object 3's partner, osc off", pixelOf (0.75f, 0.75f), false },
    };

    for (const auto coordinate : { 0.0f, 1.0f })
    {
        SCOPED_TRACE (coordinate == 0.0f ? "cartesian" : "spherical");
        setParameter (P::coordinate, coordinate, ChangeSource::editor);
        refreshAll();
        // The azimuth control shows only in the spherical view. Without this check both passes
        // could probe the same view unnoticed.
        ASSERT_EQ (child<juce::Component> (azimuthChild).isVisible(), coordinate == 1.0f);
        const auto image = render (surface());

        for (const auto& ball : balls)
        {
            SCOPED_TRACE (ball.what);
            // Beside the label, inside the ball; and on its rim.
            const auto inside = ball.centre.translated (-5, 0);
            const auto rim = ball.centre.translated (-8, 0);
            // For object 2 the probes are (71, 76) inside and (68, 76) on the rim. A filled ball
            // is dimmed at both; a hollow one shows the background inside and keeps the dimmed
            // colour for its rim.
            EXPECT_TRUE (hasColour (image, inside.x, inside.y, ball.filled ? Palette::dimmedAccent : Palette::background));
            EXPECT_TRUE (hasColour (image, rim.x, rim.y, Palette::dimmedAccent));
        }
    }

    // The instance's own ball covers another at the same place.
    setParameter (P::x, 0.25f);
    setParameter (P::y, 0.75f);
    refreshAll();
    const auto image = render (surface());
    // The same pixel (71, 76) was dimmed in the loop above, so finding the full accent colour
    // there now shows that the own ball is painted on top.
    const auto covered = pixelOf (0.25f, 0.75f).translated (-5, 0);
    EXPECT_TRUE (hasColour (image, covered.x, covered.y, Palette::accent));
}

TEST_F (SessionTest, OthersMoveOnTheSurfaceButAreNeverGrabbed)
{
    auto& other = addOther (2, 0.25f, 0.75f);
    openEditor();
    refreshAll();
    // A tick after the one that sent the position, whose echo the renderer's report would be.
    refreshAll();
    SyntheticMouse mouse (surface());
    mouse.release(); // the grab a fresh surface starts with

    // The renderer moves the other object: the surface follows on the next refresh.
    juce::OSCMessage report ("/cm/plugin/obj/pos/xyz/2");
    // The number that ends the address picks object 2, and the three values are its x, y and z.
    report.addFloat32 (0.8f);
    report.addFloat32 (0.8f);
    report.addFloat32 (0.5f);
    CController::getInstance()->renderer().applyReport (reportOf (report));
    refreshAll();
    auto image = render (surface());
    // (0.8, 0.8) is pixel (195, 65), so the ball is looked for at (190, 65), while its old place
    // at (71, 76) has to be bare again.
    const auto moved = pixelOf (0.8f, 0.8f).translated (-5, 0);
    const auto left = pixelOf (0.25f, 0.75f).translated (-5, 0);
    EXPECT_TRUE (hasColour (image, moved.x, moved.y, Palette::dimmedAccent));
    EXPECT_TRUE (hasColour (image, left.x, left.y, Palette::background));

    // Read after the initial grab has ended. From here on a press that misses the own ball must
    // leave these values exactly as they are.
    const auto ownBefore = juce::Point<float> (parameter (P::x), parameter (P::y));
    mouse.press (pixelOf (0.8f, 0.8f).toFloat());
    mouse.dragTo (pixelOf (0.1f, 0.1f).toFloat());
    mouse.release();
    EXPECT_EQ (juce::Point<float> (parameter (P::x), parameter (P::y)), ownBefore);
    // The other instance still holds the reported 0.8, so the drag across its ball moved neither
    // of the two objects.
    EXPECT_FLOAT_EQ (other.getParameterValue (P::x), 0.8f);
}

TEST_F (SessionTest, TheSwitchHidesTheOthersAndARestoreTurnsItBack)
{
    addOther (2, 0.25f, 0.75f);
    openEditor();
    refreshAll();
    const auto ball = pixelOf (0.25f, 0.75f).translated (-5, 0);
    // These two fix the starting point: if no ball were drawn to begin with, its absence after the
    // switch would prove nothing.
    ASSERT_TRUE (othersButton().getToggleState());
    ASSERT_TRUE (hasColour (render (surface()), ball.x, ball.y, Palette::dimmedAccent));

    // The synchronous notification runs the button's handler within this call, so the instance's
    // state and the drawing are checked at once, without refreshAll.
    othersButton().setToggleState (false, juce::sendNotificationSync);
    EXPECT_FALSE (plugin->areOthersShown()) << "the switch is the instance's, saved with it";
    EXPECT_TRUE (hasColour (render (surface()), ball.x, ball.y, Palette::background));

    // A session restored on the host's thread brings them back at the next refresh.
    plugin->setOthersShown (true);
    refreshAll();
    EXPECT_TRUE (othersButton().getToggleState());
    EXPECT_TRUE (hasColour (render (surface()), ball.x, ball.y, Palette::dimmedAccent));
}

TEST_F (SessionTest, ADuplicateFlagsBothInstancesAndClearsWhenOneIsRenumbered)
{
    // This instance is left without a track name, which is why the other editor's tooltip falls
    // back to "another instance". The bystander's 6 clashes with no one, so its field has to stay
    // plain throughout.
    plugin->setObjectNumber (ChangeSource::host, 4);
    auto& other = addOther (5, 0.25f, 0.75f);
    auto& bystander = addOther (6, 0.5f, 0.5f);
    other.updateTrackProperties (trackNamed ("Bass"));
    auto& own = openEditor();
    auto& otherEditor = openEditorOf (other);
    auto& bystanderEditor = openEditorOf (bystander);
    refreshAll();

    struct Step
    {
        const char* what;
        int otherNumber;
        bool flagged;
        const char* ownTip;
        const char* otherTip;
    };

    // The steps run in this order on one session. The clash appears at 4 and has to vanish again
    // at 7 in both editors, so a colour or tooltip left behind would be noticed.
    const Step steps[] {
        // clang-format off
        { "numbers apart",         5, false, "",                                        "" },
        { "the other takes 4",     4, true,  "object 4 is also driven by Bass",         "object 4 is also driven by another instance" },
        { "the other takes 7",     7, false, "",                                        "" },
        // clang-format on
    };

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.what);
        other.setObjectNumber (ChangeSource::editor, step.otherNumber);
        refreshAll();
        EXPECT_EQ (isFlagged (numberField (own)), step.flagged);
        EXPECT_EQ (isFlagged (numberField (otherEditor)), step.flagged);
        EXPECT_FALSE (isFlagged (numberField (bystanderEditor)));
        EXPECT_EQ (numberField (own).getTooltip(), step.ownTip);
        EXPECT_EQ (numberField (otherEditor).getTooltip(), step.otherTip);
    }

    // The host names the track later: the tooltip follows.
    other.setObjectNumber (ChangeSource::editor, 4);
    plugin->updateTrackProperties (trackNamed ("Lead"));
    refreshAll();
    EXPECT_EQ (numberField (otherEditor).getTooltip(), "object 4 is also driven by Lead");
}

TEST_F (SessionTest, TheListShowsEveryInstanceAndMarksADuplicatesRows)
{
    plugin->setObjectNumber (ChangeSource::host, 1);
    plugin->setParameterValue (ChangeSource::host, P::layerNumber, 2.0f);
    plugin->updateTrackProperties (trackNamed ("Lead"));
    auto& pad = addOther (5, 0.5f, 0.5f);
    pad.updateTrackProperties (trackNamed ("Pad"));
    auto& unnamed = addOther (1, 0.5f, 0.5f);
    unnamed.setOscEnabled (ChangeSource::host, 0);
    openEditor();

    juce::OSCMessage report ("/cm/plugin/obj/render/width/5");
    // The renderer reports object 5 alone, so Pad's row is the one that counts as heard.
    report.addFloat32 (1.0f);
    CController::getInstance()->renderer().applyReport (reportOf (report));

    ASSERT_FALSE (sessionList().isVisible());
    // No refreshAll stands between the changes above and the checks below, so the rows have to be
    // right as the list opens.
    SyntheticMouse (child<juce::Component> (objectLabelChild)).releaseTo (*editor, { 10.0f, 10.0f });
    ASSERT_TRUE (sessionList().isVisible()) << "the object number's label opens the list";

    using Row = SessionSummary::Row;
    // Rows are ordered by number, and of the two on 1 the own instance comes first. Both are
    // marked although one has its osc off: between instances of this computer an equal number is
    // enough.
    const std::vector<Row> expected {
        // number, track, layer, osc, heard, duplicate, own, computer
        { 1, "Lead", 2, true, false, true, true, {} },
        { 1, "another instance", 1, false, false, true, false, {} },
        { 5, "Pad", 1, true, true, false, false, {} },
    };
    // Stops the test on a mismatch, because the loop below indexes the rows by the expected count.
    ASSERT_EQ (sessionList().getRows().size(), expected.size());

    for (std::size_t row = 0; row < expected.size(); ++row)
    {
        SCOPED_TRACE (row);
        EXPECT_TRUE (sessionList().getRows()[row] == expected[row]);
    }

    const auto cell = [this] (int row, int column) { return sessionList().getCellText (row, column); };
    // A duplicate shows " !" after its number, and the osc and heard flags turn into words.
    EXPECT_EQ (cell (0, SessionListPanel::objectColumn), "1 !");
    EXPECT_EQ (cell (2, SessionListPanel::objectColumn), "5");
    EXPECT_EQ (cell (1, SessionListPanel::trackColumn), "another instance");
    EXPECT_EQ (cell (1, SessionListPanel::oscColumn), "off");
    EXPECT_EQ (cell (2, SessionListPanel::reportedColumn), "yes");
    EXPECT_EQ (cell (0, SessionListPanel::layerColumn), "2");

    // The open list follows the session: renumbered, the pair is no longer marked.
    unnamed.setObjectNumber (ChangeSource::editor, 9);
    refreshAll();
    ASSERT_EQ (sessionList().getRows().size(), 3u);
    EXPECT_FALSE (sessionList().getRows()[0].duplicate);
    EXPECT_EQ (sessionList().getRows()[2].objectNumber, 9);

    // The label closes it again.
    SyntheticMouse (child<juce::Component> (objectLabelChild)).releaseTo (*editor, { 10.0f, 10.0f });
    EXPECT_FALSE (sessionList().isVisible());
}

TEST_F (SessionTest, AnotherComputerThatDrivesTheNumberIsNamedWhileThisInstanceDrivesItToo)
{
    plugin->setObjectNumber (ChangeSource::host, 4);
    auto& bass = addOther (9, 0.5f, 0.5f);
    bass.updateTrackProperties (trackNamed ("Bass"));
    auto& own = openEditor();
    ASSERT_TRUE (CController::getInstance()->computerSession().speaksForComputer());

    struct Step
    {
        const char* what;
        std::vector<std::pair<std::string, std::vector<int>>> computers;
        int bassNumber;
        std::uint8_t oscOn;
        bool flagged;
        const char* tip;
    };

    // This instance keeps 4 throughout. With its osc off it is not flagged although stage drives
    // 4, since it drives nothing itself. When Bass and stage both clash, the tooltip names the
    // track first and the computer after a semicolon. An empty list leaves stage in the session
    // driving nothing, while the last step has no other computer left.
    const Step steps[] {
        // clang-format off
        { "another number elsewhere",      { { "stage", { 7 } } },                   9, 1, false, "" },
        { "stage drives it too",           { { "stage", { 4, 7 } } },                9, 1, true,  "object 4 is also driven from stage" },
        { "and edit",                      { { "stage", { 4 } }, { "edit", { 4 } } }, 9, 1, true,  "object 4 is also driven from stage, edit" },
        { "this instance's osc off",       { { "stage", { 4 } } },                   9, 0, false, "" },
        { "on again, and Bass takes 4",    { { "stage", { 4 } } },                   4, 1, true,  "object 4 is also driven by Bass; also driven from stage" },
        { "stage switches its osc off",    { { "stage", {} } },                      4, 1, true,  "object 4 is also driven by Bass" },
        { "stage leaves, Bass moves on",   {},                                       9, 1, false, "" },
        // clang-format on
    };

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.what);
        // Computers, Bass's number and the osc switch are set anew in each step before a single
        // refresh, so the editor is judged by the step's end state and a step can be read alone.
        otherComputersDrive (step.computers);
        bass.setObjectNumber (ChangeSource::editor, step.bassNumber);
        plugin->setOscEnabled (ChangeSource::editor, step.oscOn);
        refreshAll();
        EXPECT_EQ (isFlagged (numberField (own)), step.flagged);
        EXPECT_EQ (numberField (own).getTooltip(), step.tip);
    }
}

TEST_F (SessionTest, TheListShowsWhatOtherComputersDriveApartFromThisComputersInstances)
{
    plugin->setObjectNumber (ChangeSource::host, 2);
    plugin->updateTrackProperties (trackNamed ("Lead"));
    auto& pad = addOther (5, 0.5f, 0.5f);
    pad.updateTrackProperties (trackNamed ("Pad"));
    pad.setOscEnabled (ChangeSource::host, 0);
    // Stage shares 2 with Lead, both computers drive 8, and edit's 1 is shared with no one.
    otherComputersDrive ({ { "stage", { 2, 8 } }, { "edit", { 1, 8 } } });
    openEditor();
    SyntheticMouse (child<juce::Component> (objectLabelChild)).releaseTo (*editor, { 10.0f, 10.0f });
    ASSERT_TRUE (sessionList().isVisible());

    using Row = SessionSummary::Row;
    // This computer's instances come first, ordered by number. The other computers' objects
    // follow, again by number, and for an equal number in the order the computers were given, so
    // stage's 8 precedes edit's. Such a row has no track, layer 0 and osc on. The 2 is marked in
    // both parts, and 8 is marked although no instance here uses it.
    const std::vector<Row> expected {
        // number, track, layer, osc, heard, duplicate, own, computer
        { 2, "Lead", 1, true, false, true, true, {} },
        { 5, "Pad", 1, false, false, false, false, {} },
        { 1, {}, 0, true, false, false, false, "edit" },
        { 2, {}, 0, true, false, true, false, "stage" },
        { 8, {}, 0, true, false, true, false, "stage" },
        { 8, {}, 0, true, false, true, false, "edit" },
    };
    ASSERT_EQ (sessionList().getRows().size(), expected.size());

    for (std::size_t row = 0; row < expected.size(); ++row)
    {
        SCOPED_TRACE (row);
        EXPECT_TRUE (sessionList().getRows()[row] == expected[row]);
    }

    const auto cell = [this] (int row, int column) { return sessionList().getCellText (row, column); };
    // Row 3 is stage's object 2 and row 2 is edit's object 1. For the latter the track column
    // names the computer, and layer 0 and the heard flag show as empty text.
    EXPECT_EQ (cell (3, SessionListPanel::objectColumn), "2 !");
    EXPECT_EQ (cell (2, SessionListPanel::objectColumn), "1");
    EXPECT_EQ (cell (2, SessionListPanel::trackColumn), "on edit");
    EXPECT_EQ (cell (2, SessionListPanel::layerColumn), "");
    EXPECT_EQ (cell (2, SessionListPanel::oscColumn), "on");
    EXPECT_EQ (cell (2, SessionListPanel::reportedColumn), "");

    // A number that only a track with "osc on" off shares with another computer is no fight.
    otherComputersDrive ({ { "stage", { 5 } } });
    refreshAll();
    ASSERT_EQ (sessionList().getRows().size(), 3u);
    EXPECT_FALSE (sessionList().getRows()[1].duplicate);
    EXPECT_FALSE (sessionList().getRows()[2].duplicate);
    EXPECT_FALSE (sessionList().getRows()[0].duplicate) << "Lead's fight ended with stage's object 2";
}
