/*
 * Opens a real editor, clicks and types into the ADM-OSC panel as a user would, and checks the
 * outcome in two places: the settings and status held by the process-wide CController, and the
 * texts the panel shows. Changes also run the other way, set on the controller and expected in the
 * panel after a refresh. Children are reached by index, so the enum below has to match the order
 * in which the panel adds them. The last test needs no editor: it passes made-up settings and
 * status to the panel's static text functions.
 */
#include "editor/AdmSettingsPanel.h"

#include "EditorTestSupport.h"

#include <gtest/gtest.h>

#include <functional>

using namespace cmachine;
using namespace cmachine::testing;

namespace
{
// The panel's children, in the order in which it adds them.
enum PanelChild
{
    // clang-format off
    titleChild, sendChild, targetLabelChild, targetFieldChild, targetPortChild,
    // The values count up from 0 without gaps, which makes stateChild 8. A child added in the
    // middle of the panel needs its entry at the same place here, or each later name points at a
    // neighbour.
    listenLabelChild, listenPortChild, closeChild, stateChild, countsChild, bundleChild
    // clang-format on
};

class AdmPanelTest : public EditorFixture
{
protected:
    // One instance serves the process, so settings made through it stay when an editor closes.
    CController& controller() { return *CController::getInstance(); }
    juce::Button& admButton() { return child<juce::Button> (admButtonChild); }
    AdmSettingsPanel& panel() { return child<AdmSettingsPanel> (admPanelChild); }

    template <typename Type>
    Type& inPanel (int index)
    {
        return childOf<Type> (panel(), index);
    }

    /** Clicks a button as the mouse does, and lets the click arrive. */
    static void click (juce::Button& button)
    {
        // triggerClick only posts the click as a message. Without the pumping after it, a test
        // would check the result before the button had reacted.
        button.triggerClick();
        pumpMessages (20);
    }

    /** Opens the editor and its ADM-OSC panel, with the editor's refresh stopped
        so that the fields keep what a test types. */
    void openPanel()
    {
        openEditor();
        editor->stopTimer();
        click (admButton());
        // A failed ASSERT leaves this helper alone, not the test that called it, which then goes
        // on with a hidden panel.
        ASSERT_TRUE (panel().isVisible());
    }
};
} // namespace

TEST_F (AdmPanelTest, TheTopBarButtonOpensAndClosesThePanelAndIsLitWhileAdmIsOn)
{
    openEditor();
    EXPECT_FALSE (panel().isVisible());
    EXPECT_FALSE (admButton().getToggleState());

    click (admButton());
    EXPECT_TRUE (panel().isVisible());
    // The panel's bounds are in the editor's coordinates, hence the comparison with the editor's
    // local bounds. EditorTest places the panel at 390, 45 with size 250 by 158, so it ends at
    // 640, 203 in a window of 650 by 420.
    EXPECT_TRUE (editor->getLocalBounds().contains (panel().getBounds())) << "the panel opens inside the window";
    EXPECT_EQ (inPanel<juce::TextEditor> (targetFieldChild).getText(), "127.0.0.1");
    EXPECT_EQ (inPanel<juce::TextEditor> (targetPortChild).getText(), "4001");
    EXPECT_EQ (inPanel<juce::TextEditor> (listenPortChild).getText(), "4002");
    EXPECT_FALSE (admButton().getToggleState()) << "a click opens the panel, it switches nothing";

    click (admButton());
    EXPECT_FALSE (panel().isVisible());

    // Switched on elsewhere (another instance's editor, a restored session):
    // the button follows on the next refresh.
    AdmSettings on;
    on.enabled = true;
    ASSERT_TRUE (controller().setAdmSettings (on));
    tick();
    EXPECT_TRUE (admButton().getToggleState());

    // The panel was closed further up, so this click opens it again and gives the close button
    // something to close.
    click (admButton());
    click (inPanel<juce::Button> (closeChild));
    EXPECT_FALSE (panel().isVisible());
}

TEST_F (AdmPanelTest, TheSendSwitchTurnsAdmOnAndOffForTheProcess)
{
    openPanel();
    auto& send = inPanel<juce::Button> (sendChild);

    click (send);
    EXPECT_TRUE (controller().getAdmSettings().enabled);
    // The settings hold what was asked for, the status what came of it. The two can differ, as the
    // "cannot send" row of the last test shows.
    EXPECT_TRUE (controller().getAdmStatus().sending);
    // The text also depends on port 4002 being free on the machine: held by another process, it
    // would end in "port 4002 in use" or "(relayed)".
    EXPECT_EQ (inPanel<juce::Label> (stateChild).getText(), "sending to 127.0.0.1:4001, hearing on 4002");

    click (send);
    EXPECT_FALSE (controller().getAdmSettings().enabled);
    EXPECT_FALSE (controller().getAdmStatus().sending);
    EXPECT_EQ (inPanel<juce::Label> (stateChild).getText(), "off: nothing sent, nothing heard");
}

TEST_F (AdmPanelTest, TheBundleSwitchSetsBundlingAloneAndShowsWhatHolds)
{
    openPanel();
    auto& bundle = inPanel<juce::Button> (bundleChild);
    EXPECT_FALSE (bundle.getToggleState()) << "off by default";

    click (bundle);
    EXPECT_TRUE (controller().getAdmSettings().bundling);
    EXPECT_FALSE (controller().getAdmSettings().enabled) << "bundling switches nothing on";

    // The send switch has to change its own field and carry the others over. If it applied freshly
    // built settings, bundling would be lost here.
    click (inPanel<juce::Button> (sendChild));
    EXPECT_TRUE (controller().getAdmSettings().bundling) << "the send switch keeps bundling";

    // Sending is on by now, so this checks the opposite case: clearing bundling must leave enabled
    // set.
    click (bundle);
    EXPECT_FALSE (controller().getAdmSettings().bundling);
    EXPECT_TRUE (controller().getAdmSettings().enabled);

    // Set elsewhere: the switch follows on the next refresh.
    auto settings = controller().getAdmSettings();
    // Starts from a copy of the settings in force, so that bundling is the one field that changes.
    settings.bundling = true;
    ASSERT_TRUE (controller().setAdmSettings (settings));
    // openPanel stopped the editor's timer, so the refresh is called by hand. Until then the
    // switch still shows off, from the last click.
    panel().refresh();
    EXPECT_TRUE (bundle.getToggleState());
}

TEST_F (AdmPanelTest, FieldsApplyWhatIsTypedAndShowWhatHoldsOtherwise)
{
    // The rows run in order in one open panel, and a refused text falls back to what an earlier
    // row applied: "70000" shows 9000 because "a target port" set it. Moving or removing an
    // accepted row changes what the rows after it must expect.
    struct Case
    {
        const char* what;
        int field;
        const char* typed;
        const char* shown; ///< the field afterwards
        // Looks at the controller's settings besides the field's text, since a field could show a
        // value that was never applied.
        std::function<bool (const AdmSettings&)> holds;
    };

    // "09001" leaves 9000 in force and not 9001, so it is refused as a text and not read as a
    // number. 5342 is a valid port number but is refused for listening, because the renderer link
    // already uses it.
    const Case cases[] {
        // clang-format off
        { "an address",                targetFieldChild, "192.168.1.40",    "192.168.1.40", [] (const AdmSettings& s) { return s.targetAddress == "192.168.1.40"; } },
        { "leading zeros",             targetFieldChild, "192.168.001.040", "192.168.1.40", [] (const AdmSettings& s) { return s.targetAddress == "192.168.1.40"; } },
        { "a short address",           targetFieldChild, "192.168.1",       "192.168.1.40", [] (const AdmSettings& s) { return s.targetAddress == "192.168.1.40"; } },
        { "a target port",             targetPortChild,  "9000",            "9000",         [] (const AdmSettings& s) { return s.targetPort == 9000; } },
        { "port 0",                    targetPortChild,  "0",               "9000",         [] (const AdmSettings& s) { return s.targetPort == 9000; } },
        { "a port beyond 65535",       targetPortChild,  "70000",           "9000",         [] (const AdmSettings& s) { return s.targetPort == 9000; } },
        { "a port with a leading zero", targetPortChild, "09001",           "9000",         [] (const AdmSettings& s) { return s.targetPort == 9000; } },
        { "an emptied port",           targetPortChild,  "",                "9000",         [] (const AdmSettings& s) { return s.targetPort == 9000; } },
        { "a listen port",             listenPortChild,  "9001",            "9001",         [] (const AdmSettings& s) { return s.listenPort == 9001; } },
        { "the link's own port",       listenPortChild,  "5342",            "9001",         [] (const AdmSettings& s) { return s.listenPort == 9001; } },
        // clang-format on
    };

    openPanel();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto& field = inPanel<juce::TextEditor> (c.field);
        typeAndLeave (field, c.typed);

        EXPECT_EQ (field.getText(), c.shown);
        EXPECT_TRUE (c.holds (controller().getAdmSettings()));
        EXPECT_FALSE (controller().getAdmSettings().enabled) << "typing switches nothing on";
    }
}

// The functions build their texts from the values passed in, so a port in use or a failed send can
// be tested without bringing it about.
TEST (AdmSettingsPanel, SaysWhereItSendsAndHearsAndWhatItDropped)
{
    AdmSettings on;
    on.enabled = true;
    on.targetAddress = "10.0.0.5";

    CController::AdmStatus relayed { true, true, 0, 0, 0, 0 };
    relayed.relayed = true;

    struct Case
    {
        const char* what;
        AdmSettings settings;
        CController::AdmStatus status;
        const char* state;
        // Empty where the state line says enough; the relayed and "port in use" rows are the two
        // with a tooltip.
        const char* tooltip;
        const char* counts;
    };
    // The counters of the "on" row differ from each other so that a swap would show: 3, 12, 5, 7
    // must come out as 3 from strangers, 12 dropped, 5 clamped and 7 not used.
    const Case cases[] {
        // clang-format off
        { "off",           {}, {},                             "off: nothing sent, nothing heard",           "", "dropped 0, clamped 0, not used 0\nfrom strangers 0" },
        { "on",            on, { true, true, 3, 12, 5, 7 },     "sending to 10.0.0.5:4001, hearing on 4002",  "", "dropped 12, clamped 5, not used 7\nfrom strangers 3" },
        { "relayed",       on, relayed,                         "sending to 10.0.0.5:4001, hearing on 4002 (relayed)",
          "another host process of this computer holds port 4002 and relays what arrives there to this one",     "dropped 0, clamped 0, not used 0\nfrom strangers 0" },
        { "port in use",   on, { true, false, 0, 0, 0, 0 },     "sending to 10.0.0.5:4001, port 4002 in use",
          "port 4002 is in use by another program of this computer: no ADM-OSC is heard until it is free",      "dropped 0, clamped 0, not used 0\nfrom strangers 0" },
        { "cannot send",   on, { false, true, 0, 0, 0, 0 },     "cannot send to 10.0.0.5:4001",               "", "dropped 0, clamped 0, not used 0\nfrom strangers 0" },
        // clang-format on
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (AdmSettingsPanel::describeState (c.settings, c.status), c.state) << c.what;
        EXPECT_EQ (AdmSettingsPanel::explainState (c.settings, c.status), c.tooltip) << c.what;
        EXPECT_EQ (AdmSettingsPanel::describeCounts (c.status), c.counts) << c.what;
    }
}
