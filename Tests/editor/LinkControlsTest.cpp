/*
 * Checks what the user learns of the link to the renderer: the lamp's state, colour and tooltip,
 * and the drop-down of renderers. Fixture tests work on an open editor and the one controller
 * instance, whose time advances by direct calls of timerCallback instead of by waiting. Renderers
 * come from log lines handed to DiscoveryLog or from browses reported straight to the discovery.
 * Menus are never shown on screen: describeMenu turns them into lines of text to compare, and
 * actionOf fetches an item's action so that a test can call it as a click would.
 */
#include "discovery/DiscoveryLog.h"
#include "editor/CLinkLamp.h"
#include "editor/Palette.h"
#include "editor/RendererMenu.h"

#include "DiscoveryBrowses.h"
#include "EditorTestSupport.h"
#include "OscMessageReport.h"

#include <gtest/gtest.h>
#include <juce_osc/juce_osc.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

using namespace cmachine;
using namespace cmachine::testing;
using namespace std::chrono_literals;

namespace
{
namespace P = ParameterIndex;
using State = CLinkLamp::State;

// Inside the lamp's disc, off the stroke that crosses it out.
const juce::Point<int> insideLamp { 209, 23 };

/** The line the discovery engine prints for a renderer's answer from the network. */
std::string answerLine (const std::string& name, const std::string& address, int port)
{
    // The answer comes from mDNS port 5353, while the port at the end of the line is the
    // renderer's own. With "Main" and 5341 the line reads "additional Main._cmremote._udp.local.
    // SRV ... port 5341", and the menu then shows 5341.
    return address + ":5353 : additional " + name + "._cmremote._udp.local. SRV host.local. priority 0 weight 0 port "
        + std::to_string (port) + "\n";
}

/** A host asking for the plug-in's service, which starts one more browse. */
const std::string questionLine = "10.0.0.9:5353 : question PTR _cmplugin._udp.local.\n";

/** What the drop-down shows of an item, in one line. */
juce::String describeItem (const juce::PopupMenu::Item& item)
{
    // The right-hand column stays in the line even when empty, so an item without one gives two
    // spaces between the bars, as in "no renderer found |  | disabled". The tick comes before the
    // disabled mark, and expected texts must keep that order.
    return item.text + " | " + item.shortcutKeyDescription + (item.isTicked ? " | ticked" : "")
        + (item.isEnabled ? "" : " | disabled");
}

// Gives one line for each item in menu order, without descending into submenus. The iterator
// stands before the first item until next() is called.
juce::StringArray describeMenu (const juce::PopupMenu& menu)
{
    juce::StringArray items;

    for (juce::PopupMenu::MenuItemIterator iterator (menu); iterator.next();)
        items.add (describeItem (iterator.getItem()));

    return items;
}

// Returns a copy of the action, so it can still be called after a temporary menu is gone. The
// first item with exactly this text counts. An unknown text and an item without an action both
// give an empty function, which compares equal to nullptr.
std::function<void()> actionOf (const juce::PopupMenu& menu, const juce::String& text)
{
    for (juce::PopupMenu::MenuItemIterator iterator (menu); iterator.next();)
        if (iterator.getItem().text == text)
            return iterator.getItem().action;

    return {};
}

// Call openEditor() before lamp() or editor, as the fixture starts without an editor. The
// controller is reached through getInstance() and is not owned here.
class LinkControlsTest : public EditorFixture
{
protected:
    CController& controller() { return *CController::getInstance(); }
    CLinkLamp& lamp() { return child<CLinkLamp> (linkLampChild); }

    /** The renderer reports the object as it is: a sign of life that changes nothing. */
    void reportFromRenderer()
    {
        // The object number in the path ties the report to this plug-in, and the value sent back
        // is the one the parameter already has.
        juce::OSCMessage report ("/cm/plugin/obj/render/width/" + juce::String (plugin->getObjectNumber()));
        report.addFloat32 (parameter (P::width));
        controller().renderer().applyReport (reportOf (report));
    }

    /** Ticks of the controller's 50 ms timer, without waiting for them. */
    void passTicks (int count)
    {
        // Each call stands for 50 ms, so 6 ticks make 300 ms and 100 make 5 s.
        for (int i = 0; i < count; ++i)
            controller().timerCallback();
    }

    /** Lets discovery hear the renderers answer and waits for the browse that takes them. */
    bool discover (std::initializer_list<std::string> answers)
    {
        for (const auto& answer : answers)
            DiscoveryLog::emitLogLine (answer);

        // The question comes after the answers, so that the browse it starts finds them already
        // heard. The wait is for a list exactly as long as the answers given, for at most 6 s.
        DiscoveryLog::emitLogLine (questionLine);
        return waitUntil ([&] { return controller().getRecentRemotes().size() == answers.size(); }, 6s);
    }
};

//==============================================================================
TEST (LinkLampTooltip, SaysWhatTheLampShows)
{
    struct Case
    {
        State state;
        int millisecondsSinceReport;
        const char* expected;
    };
    // An alive link shows tenths of a second, rounded: 4950 ms reads 5.0 s. A silent one shows
    // whole seconds, cut off: 12950 ms still reads 12 s. noReport leaves the time out, and with
    // OSC off neither the address nor the time appears.
    const Case cases[] {
        // clang-format off
        { State::alive,  300,                  "renderer 192.168.1.20, last report 0.3 s ago" },
        { State::alive,  0,                    "renderer 192.168.1.20, last report 0.0 s ago" },
        { State::alive,  4950,                 "renderer 192.168.1.20, last report 5.0 s ago" },
        { State::silent, 12000,                "no report from 192.168.1.20 for 12 s" },
        { State::silent, 12950,                "no report from 192.168.1.20 for 12 s" },
        { State::silent, CController::noReport, "no report from 192.168.1.20" },
        { State::off,    300,                  "OSC off for this object" },
        { State::off,    CController::noReport, "OSC off for this object" },
        // clang-format on
    };

    for (const auto& c : cases)
        EXPECT_EQ (CLinkLamp::describeLink (c.state, "192.168.1.20", c.millisecondsSinceReport), c.expected);

    // The two further arguments, a name and the address the link came from, add a second line; the
    // cases above leave them out.
    EXPECT_EQ (CLinkLamp::describeLink (State::silent, "192.168.1.20", CController::noReport, "Backup", "192.168.1.21"),
               "no report from 192.168.1.20\nfollowed Backup here from 192.168.1.21");
}

TEST_F (LinkControlsTest, TheTooltipSaysWhenTheRenderersNameIsNotFound)
{
    openEditor();

    // Text that is no host name is never looked up: it is not found at once.
    controller().setRendererAddress (ChangeSource::editor, "renderer..example");
    EXPECT_TRUE (waitUntil ([this] { return lamp().getTooltip() == "no address found for renderer..example"; })) << lamp().getTooltip();

    // A numeric address takes the place of the failed name, and the tooltip must drop the lookup's
    // message again.
    controller().setRendererAddress (ChangeSource::editor, "192.168.1.20");
    EXPECT_TRUE (waitUntil ([this] { return lamp().getTooltip() == "no report from 192.168.1.20"; })) << lamp().getTooltip();
}

TEST_F (LinkControlsTest, TheLampFollowsTheLinkStateAndTheOscSwitch)
{
    struct Step
    {
        const char* what;
        std::function<void()> act;
        State expected;
        juce::Colour inside;
    };
    // The steps build on one another, so their order matters. Time runs from the last report, the
    // one that came while OSC was off: 99 ticks make 4950 ms, still alive, and the hundredth
    // reaches 5000 ms and turns the lamp silent.
    const Step steps[] {
        // clang-format off
        { "opened, nothing heard yet",      [] {},                                          State::silent, Palette::control },
        { "the renderer reports",           [this] { reportFromRenderer(); },               State::alive,  Palette::accent },
        { "the host turns osc off",         [this] { setParameter (P::oscOn, 0.0f); },      State::off,    Palette::background },
        { "reports while it is off",        [this] { reportFromRenderer(); },               State::off,    Palette::background },
        { "the host turns osc on",          [this] { setParameter (P::oscOn, 1.0f); },      State::alive,  Palette::accent },
        { "still within 5 s",               [this] { passTicks (99); },                     State::alive,  Palette::accent },
        { "5 s without a report",           [this] { passTicks (1); },                      State::silent, Palette::control },
        { "the renderer is back",           [this] { reportFromRenderer(); },               State::alive,  Palette::accent },
        { "the user sets another address",  [this] { controller().setRendererAddress (ChangeSource::editor, "10.0.0.9"); },
                                                                                            State::silent, Palette::control },
        // clang-format on
    };

    openEditor();

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.what);
        step.act();
        // Delivers the codes the step posted and refreshes the editor once, before both the state
        // and the painted pixel are checked.
        tick();
        EXPECT_EQ (lamp().getState(), step.expected);
        EXPECT_TRUE (hasColour (render (*editor), insideLamp.x, insideLamp.y, step.inside));
    }
}

TEST_F (LinkControlsTest, TheTooltipNamesTheRendererAndTheTimeSinceItsLastReport)
{
    openEditor();
    controller().setRendererAddress (ChangeSource::link, "192.168.1.20");
    EXPECT_EQ (lamp().getTooltip(), "no report from 192.168.1.20");

    // Six ticks after the report make 300 ms, shown as 0.3 s; 234 more make 240 ticks, or 12 s,
    // well past the 5 s limit. The editor is not refreshed in between, so the tooltip has to be
    // right at the moment it is asked for.
    reportFromRenderer();
    passTicks (6);
    EXPECT_EQ (lamp().getTooltip(), "renderer 192.168.1.20, last report 0.3 s ago");

    passTicks (234);
    EXPECT_EQ (lamp().getTooltip(), "no report from 192.168.1.20 for 12 s");

    setParameter (P::oscOn, 0.0f);
    EXPECT_EQ (lamp().getTooltip(), "OSC off for this object");
}

TEST_F (LinkControlsTest, TheTooltipSaysWhenTheLinkFollowedTheRenderersName)
{
    openEditor();
    // The octal escape puts a control character into the name. It must still match the name in the
    // browses below, while the tooltip shows it as a question mark.
    controller().chooseRenderer (ChangeSource::editor, "192.168.1.21", "Back\001up");
    DiscoveryBrowses browses;

    // The chosen renderer never answered at its address; one host alone claims its name.
    for (int i = 0; i < RemoteCache::settlingBrowses; ++i)
        browses.report (controller().rendererDiscovery(), { RemoteEntry { "Back\001up", "192.168.1.22", 5341 } });

    EXPECT_EQ (lamp().getTooltip(), "no report from 192.168.1.22\nfollowed Back?up here from 192.168.1.21");
}

//==============================================================================
TEST_F (LinkControlsTest, WithNoRendererFoundTheDropDownSaysSo)
{
    openEditor();
    const auto menu = editor->createRendererMenu();

    EXPECT_EQ (describeMenu (menu), juce::StringArray ("no renderer found |  | disabled"));
    // An empty function also results when the text is not in the menu; the check above makes sure
    // that the item is there.
    EXPECT_EQ (actionOf (menu, "no renderer found"), nullptr);
}

TEST_F (LinkControlsTest, TheDropDownListsTheRenderersFoundAndAChoiceIsAppliedAsTyped)
{
    openEditor();
    ASSERT_TRUE (discover ({ answerLine ("Main", "192.168.1.20", 5341), answerLine ("Backup", "192.168.1.21", 5341) }));

    // Discovery made the first one the target, on behalf of the link: the
    // controller's own slot does not hear of it.
    EXPECT_EQ (controller().getRendererAddress(), "192.168.1.20");
    EXPECT_EQ (describeMenu (editor->createRendererMenu()),
               juce::StringArray ("Main | 192.168.1.20:5341 | ticked", "Backup | 192.168.1.21:5341"));
    waitForDelivery (*plugin);
    EXPECT_FALSE (plugin->takeChange (ConsumerSlot::controller, ChangeCode::rendererAddress));

    // The menu is a temporary that ends with this statement; the copied action outlives it.
    const auto choose = actionOf (editor->createRendererMenu(), "Backup");
    ASSERT_NE (choose, nullptr);
    choose();

    EXPECT_EQ (controller().getRendererAddress(), "192.168.1.21");
    EXPECT_TRUE (controller().getChosenRenderer() == std::optional (ChosenRenderer { "192.168.1.21", "Backup" }))
        << "the user's choice, remembered by name";
    // The slot held no such code before the choice, so one found now comes from the choice. As the
    // wait has already delivered the codes, the editor's timerCallback is called directly instead
    // of through tick().
    waitForDelivery (*plugin);
    EXPECT_TRUE (plugin->takeChange (ConsumerSlot::controller, ChangeCode::rendererAddress)) << "posted by the editor";
    editor->timerCallback();
    EXPECT_EQ (child<juce::TextEditor> (addressFieldChild).getText(), "192.168.1.21");
    EXPECT_EQ (describeMenu (editor->createRendererMenu()),
               juce::StringArray ("Main | 192.168.1.20:5341", "Backup | 192.168.1.21:5341 | ticked"));
}

TEST (RendererMenu, TicksTheRendererInUseAndMarksAChosenOneThatIsGone)
{
    const RemoteEntry main { "Main", "192.168.1.20", 5341 };
    const RemoteEntry backup { "Backup", "192.168.1.21", 5341 };
    // Shares its address with main, so that the name alone tells the two apart.
    const RemoteEntry other { "Other", "192.168.1.20", 5341 };
    const ChosenRenderer backupChosen { "192.168.1.21", "Backup" };

    struct Case
    {
        const char* what;
        std::vector<RemoteEntry> found;
        ChosenRenderer inUse;
        std::optional<ChosenRenderer> chosen;
        juce::StringArray shown;
    };

    // A tick needs both address and name to match, or the address alone where the name in use is
    // empty. In the last case two entries are called Backup, and the one at the address in use
    // gets the tick. A chosen renderer that was not found follows the others as a disabled, ticked
    // line without a port.
    const Case cases[] {
        // clang-format off
        { "nothing found, nothing chosen", {}, { "127.0.0.1", {} }, std::nullopt, { "no renderer found |  | disabled" } },
        { "discovery's renderer in use", { main, backup }, { "192.168.1.20", "Main" }, std::nullopt,
          { "Main | 192.168.1.20:5341 | ticked", "Backup | 192.168.1.21:5341" } },
        { "two renderers at one address: the one in use by its name", { main, other }, { "192.168.1.20", "Other" }, std::nullopt,
          { "Main | 192.168.1.20:5341", "Other | 192.168.1.20:5341 | ticked" } },
        { "a typed address, name unknown: by its address", { main, backup }, { "192.168.1.21", {} }, ChosenRenderer { "192.168.1.21", {} },
          { "Main | 192.168.1.20:5341", "Backup | 192.168.1.21:5341 | ticked" } },
        { "the chosen renderer found", { main, backup }, backupChosen, backupChosen,
          { "Main | 192.168.1.20:5341", "Backup | 192.168.1.21:5341 | ticked" } },
        { "the chosen renderer gone", { main }, backupChosen, backupChosen,
          { "Main | 192.168.1.20:5341", "Backup (gone) | 192.168.1.21 | ticked | disabled" } },
        { "the chosen renderer gone, and nothing else found", {}, backupChosen, backupChosen,
          { "Backup (gone) | 192.168.1.21 | ticked | disabled" } },
        { "the chosen renderer at its new address", { RemoteEntry { "Backup", "192.168.1.22", 5341 }, main, backup },
          { "192.168.1.22", "Backup" }, ChosenRenderer { "192.168.1.22", "Backup" },
          { "Backup | 192.168.1.22:5341 | ticked", "Main | 192.168.1.20:5341", "Backup | 192.168.1.21:5341" } },
        // clang-format on
    };

    // The callback does nothing, as the texts are compared and no action is run.
    for (const auto& c : cases)
        EXPECT_EQ (describeMenu (RendererMenu::create (c.found, c.inUse, c.chosen, [] (const RemoteEntry&) {})), c.shown) << c.what;
}

TEST (RendererMenu, ShowsNamesFromTheNetworkAsPrintableText)
{
    struct Case
    {
        std::string name;
        juce::String shown;
    };
    const Case cases[] {
        // clang-format off
        { "Studio",                   "Studio" },
        { "My.Desk",                  "My.Desk" },
        { "R\xc3\xa9gie",             juce::String::fromUTF8 ("R\xc3\xa9gie") },
        { "Bad\xff",                  "Bad?" },
        { "R\xc3\xa9gie\xff",         "R??gie?" },
        { "Tab\tBell\x07" "Del\x7f",   "Tab?Bell?Del?" },
        { std::string ("Nul\0End", 7), "Nul?End" },
        { "",                         "" },
        // clang-format on
    };

    for (const auto& c : cases)
        EXPECT_EQ (RendererMenu::printableName (c.name), c.shown) << c.shown;
}
} // namespace
