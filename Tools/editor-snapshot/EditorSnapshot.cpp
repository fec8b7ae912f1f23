// Renders the editor of a plug-in instance into a PNG, headless, so that the
// window can be looked at without a host or a display:
//
//     cm_editor_snapshot [option ...] [name=value ...] output.png
//
// Each name=value sets a host parameter before the editor opens; the name is
// the parameter's name ("x", "pair on", "coordinate") or its two-digit id
// ("00" to "23"). Choices take their index: "coordinate=1" is spherical.
//
// Options:
//   --renderer=NAME@ADDRESS:PORT  discovery hears this renderer answer, as if
//                                 from the network (repeatable, in order)
//   --reporting                   the renderer reports, so the link is alive
//   --link-tip                    shows the link lamp's tooltip
//   --renderer-menu               opens the address field's drop-down; a
//                                 drop-down needs a display (xvfb-run)
//   --adm=ADDRESS:PORT            ADM-OSC on, sending to this target
//   --adm-panel                   opens the ADM-OSC settings panel
//   --others=N                    N other instances in the session, on named
//                                 tracks, spread over the surface (the third
//                                 with its pair on, the fifth with OSC off)
//   --duplicate                   the first other has this instance's number
//   --computer=NAME:N,N,...       another computer that drives these objects
//                                 with "osc on", as if it announced them on
//                                 the network (repeatable, in order)
//   --session-list                opens the list of every instance
//   --scale S                     the editor at S times its default size, as
//                                 the user sizes it (0.5 to 2)

#include "NetworkIsolation.h"

#include "core/CPlugin.h"
#include "core/EditorViewExtension.h"
#include "discovery/DiscoveryLog.h"
#include "editor/AdmSettingsPanel.h"
#include "editor/CDropDownButton.h"
#include "editor/CLinkLamp.h"
#include "editor/SessionListPanel.h"
#include "link/CController.h"
#include "link/IncomingReport.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace
{
// Long enough for the change codes of the settings to reach the editor and for
// a few of its refresh ticks; the loop ends after this whatever happens.
constexpr int settleMs = 200;

// A browse lasts a little over a second; the renderers heard during the first
// one are in the list when it ends.
constexpr auto discoveryLimit = std::chrono::seconds (5);
constexpr auto menuLimit = std::chrono::seconds (1);

// A session holds up to 128 instances.
constexpr int maxOthers = 127;
const char* const trackNames[] { "Lead", "Vocals", "Bass", "Drums", "Keys", "Pad", "Strings", "Choir", "Brass" };

struct Setting
{
    int index;
    float value;
};

struct Options
{
    std::vector<juce::String> renderers;
    bool reporting = false;
    bool linkTip = false;
    bool rendererMenu = false;
    juce::String admTarget;
    bool admPanel = false;
    int others = 0;
    bool duplicate = false;
    std::vector<cmachine::ComputerRecord> computers;
    bool sessionList = false;
    int editorSize = cmachine::EditorViewExtension::defaultSize; ///< thousandths of the default size
    std::vector<Setting> settings;
    juce::String output;
};

void printUsage()
{
    std::fprintf (stderr, "usage: cm_editor_snapshot [option ...] [name=value ...] output.png\n"
                          "  name: a parameter's name (\"x\", \"pair on\") or its id (\"00\" to \"23\")\n"
                          "  --renderer=NAME@ADDRESS:PORT  a renderer that discovery finds (repeatable)\n"
                          "  --reporting                   the renderer reports: the link is alive\n"
                          "  --link-tip                    show the link lamp's tooltip\n"
                          "  --renderer-menu               open the address drop-down (needs a display)\n"
                          "  --adm=ADDRESS:PORT            ADM-OSC on, sending to this target\n"
                          "  --adm-panel                   open the ADM-OSC settings panel\n"
                          "  --others=N                    N other instances in the session (0 to 127)\n"
                          "  --duplicate                   the first other has this instance's number\n"
                          "  --computer=NAME:N,N,...       another computer drives these objects (repeatable)\n"
                          "  --session-list                open the list of every instance\n"
                          "  --scale S                     the editor at S times its size (0.5 to 2)\n");
}

int findParameter (const juce::AudioProcessor& plugin, const juce::String& name)
{
    const auto& parameters = plugin.getParameters();

    for (int index = 0; index < parameters.size(); ++index)
        if (const auto* withId = dynamic_cast<const juce::AudioProcessorParameterWithID*> (parameters[index]))
            if (withId->getParameterID() == name || withId->getName (64) == name)
                return index;

    return -1;
}

bool parseNumber (const juce::String& text, float& number)
{
    const auto utf8 = text.toStdString();
    char* end = nullptr;
    number = std::strtof (utf8.c_str(), &end);
    return ! utf8.empty() && end == utf8.c_str() + utf8.size();
}

bool parseSetting (const juce::AudioProcessor& plugin, const juce::String& argument, Setting& setting)
{
    const auto name = argument.upToFirstOccurrenceOf ("=", false, false).trim();
    setting.index = findParameter (plugin, name);

    if (setting.index < 0)
    {
        std::fprintf (stderr, "no parameter named \"%s\"\n", name.toRawUTF8());
        return false;
    }

    if (! parseNumber (argument.fromFirstOccurrenceOf ("=", false, false).trim(), setting.value))
    {
        std::fprintf (stderr, "\"%s\" needs a number\n", argument.toRawUTF8());
        return false;
    }

    return true;
}

/** "NAME:N,N,...": a computer and the object numbers it drives. */
bool parseComputer (const juce::String& argument, Options& options)
{
    const auto text = argument.fromFirstOccurrenceOf ("=", false, false);
    const auto name = text.upToLastOccurrenceOf (":", false, false);
    const auto numbers = juce::StringArray::fromTokens (text.fromLastOccurrenceOf (":", false, false), ",", "");
    cmachine::ComputerRecord computer { name.toStdString(), "192.168.1." + std::to_string (31 + options.computers.size()), {} };

    for (const auto& number : numbers)
        if (number.containsOnly ("0123456789") && number.isNotEmpty())
            computer.session.setDriven (number.getIntValue(), true);

    if (name.isEmpty() || ! text.contains (":") || computer.session.highestDriven() == 0)
    {
        std::fprintf (stderr, "\"%s\" needs NAME:N,N,... with object numbers from 1 to 128\n", argument.toRawUTF8());
        return false;
    }

    options.computers.push_back (computer);
    return true;
}

bool parseOption (const juce::String& argument, Options& options)
{
    if (argument.startsWith ("--renderer="))
    {
        const auto renderer = argument.fromFirstOccurrenceOf ("=", false, false);

        if (! renderer.matchesWildcard ("?*@?*:?*", false))
        {
            std::fprintf (stderr, "\"%s\" needs NAME@ADDRESS:PORT\n", argument.toRawUTF8());
            return false;
        }

        options.renderers.push_back (renderer);
    }
    else if (argument == "--reporting")
        options.reporting = true;
    else if (argument == "--link-tip")
        options.linkTip = true;
    else if (argument == "--renderer-menu")
        options.rendererMenu = true;
    else if (argument == "--adm-panel")
        options.admPanel = true;
    else if (argument == "--duplicate")
        options.duplicate = true;
    else if (argument == "--session-list")
        options.sessionList = true;
    else if (argument.startsWith ("--computer="))
        return parseComputer (argument, options);
    else if (argument.startsWith ("--others="))
    {
        const auto count = argument.fromFirstOccurrenceOf ("=", false, false);

        if (! count.containsOnly ("0123456789") || count.isEmpty() || count.getIntValue() > maxOthers)
        {
            std::fprintf (stderr, "\"%s\" needs a count from 0 to %d\n", argument.toRawUTF8(), maxOthers);
            return false;
        }

        options.others = count.getIntValue();
    }
    else if (argument.startsWith ("--adm="))
    {
        options.admTarget = argument.fromFirstOccurrenceOf ("=", false, false);

        if (! options.admTarget.matchesWildcard ("?*:?*", false))
        {
            std::fprintf (stderr, "\"%s\" needs ADDRESS:PORT\n", argument.toRawUTF8());
            return false;
        }
    }
    else
    {
        std::fprintf (stderr, "unknown option \"%s\"\n", argument.toRawUTF8());
        return false;
    }

    return true;
}

bool parseScale (const juce::String& text, Options& options)
{
    auto scale = 0.0f;

    if (! parseNumber (text, scale) || ! cmachine::EditorViewExtension::isSize (juce::roundToInt (scale * 1000.0f)))
    {
        std::fprintf (stderr, "--scale needs a number from 0.5 to 2\n");
        return false;
    }

    options.editorSize = juce::roundToInt (scale * 1000.0f);
    return true;
}

bool parseArguments (const juce::AudioProcessor& plugin, const juce::StringArray& arguments, Options& options)
{
    for (int i = 0; i < arguments.size() - 1; ++i)
    {
        Setting setting {};

        if (arguments[i] == "--scale")
        {
            // The size follows as an argument of its own, before the output.
            if (++i >= arguments.size() - 1 || ! parseScale (arguments[i], options))
                return false;
        }
        else if (arguments[i].startsWith ("--"))
        {
            if (! parseOption (arguments[i], options))
                return false;
        }
        else if (parseSetting (plugin, arguments[i], setting))
        {
            options.settings.push_back (setting);
        }
        else
        {
            return false;
        }
    }

    options.output = arguments[arguments.size() - 1];
    return true;
}

/** Runs the message loop in short slices until the condition holds or the time is up. */
template <typename Condition>
bool pumpUntil (Condition&& condition, std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;

    while (! condition() && std::chrono::steady_clock::now() < deadline)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);

    return condition();
}

/** Lets discovery hear each renderer answer, as the engine prints an answer
    from the network, and waits for the browse that collects them. */
bool findRenderers (const std::vector<juce::String>& renderers)
{
    for (const auto& renderer : renderers)
    {
        const auto name = renderer.upToLastOccurrenceOf ("@", false, false);
        const auto endpoint = renderer.fromLastOccurrenceOf ("@", false, false);
        cmachine::DiscoveryLog::emitLogLine ((endpoint.upToLastOccurrenceOf (":", false, false) + ":5353 : additional "
                                              + name + "._cmremote._udp.local. SRV " + name + ".local. priority 0 weight 0 port "
                                              + endpoint.fromLastOccurrenceOf (":", false, false) + "\n")
                                                 .toStdString());
    }

    auto* controller = cmachine::CController::getInstance();
    return pumpUntil ([&] { return controller->getRecentRemotes().size() >= renderers.size(); },
                      std::chrono::duration_cast<std::chrono::milliseconds> (discoveryLimit));
}

/** The renderer reports the object as it is, which makes the link alive. */
void reportFromRenderer (cmachine::CPlugin& plugin)
{
    const auto address = "/cm/plugin/obj/render/width/" + std::to_string (plugin.getObjectNumber());
    cmachine::IncomingReport report (address, 1);
    report.setFloat (0, plugin.getParameterValue (cmachine::ParameterIndex::width));
    cmachine::CController::getInstance()->renderer().applyReport (report);
}

template <typename Type>
Type* findChild (juce::Component& parent)
{
    for (auto* child : parent.getChildren())
        if (auto* typed = dynamic_cast<Type*> (child))
            return typed;

    return nullptr;
}

void showLinkTip (juce::Component& editor)
{
    auto* lamp = findChild<cmachine::CLinkLamp> (editor);
    auto* tips = findChild<juce::TooltipWindow> (editor);

    // As if the mouse rested just below the lamp, so that the tip covers
    // the panel rather than the port labels.
    if (lamp != nullptr && tips != nullptr)
        tips->displayTip (lamp->getScreenBounds().getCentre().translated (0, 16), lamp->getTooltip());
}

bool switchAdmOn (const juce::String& target)
{
    cmachine::AdmSettings settings;
    settings.enabled = true;
    settings.targetAddress = target.upToLastOccurrenceOf (":", false, false);
    settings.targetPort = target.fromLastOccurrenceOf (":", false, false).getIntValue();
    return cmachine::CController::getInstance()->setAdmSettings (settings);
}

/** Clicks the "ADM" button of the top bar, which opens the settings panel. */
bool openAdmPanel (juce::Component& editor)
{
    for (auto* child : editor.getChildren())
        if (auto* button = dynamic_cast<juce::Button*> (child); button != nullptr && button->getName() == "ADM")
            button->triggerClick();

    auto* panel = findChild<cmachine::AdmSettingsPanel> (editor);
    return pumpUntil ([&] { return panel != nullptr && panel->isVisible(); },
                      std::chrono::duration_cast<std::chrono::milliseconds> (menuLimit));
}

/** Clicks the drop-down's arrow and waits for the list to open in the window. */
bool openRendererMenu (juce::Component& editor)
{
    auto* arrow = findChild<cmachine::CDropDownButton> (editor);

    if (arrow == nullptr)
        return false;

    const auto closed = editor.getNumChildComponents();
    arrow->triggerClick();

    // Without a focused window the list closes again soon: the picture is
    // taken as soon as it is there.
    return pumpUntil ([&] { return editor.getNumChildComponents() > closed; },
                      std::chrono::duration_cast<std::chrono::milliseconds> (menuLimit));
}

juce::AudioProcessor::TrackProperties trackNamed (const juce::String& name)
{
    juce::AudioProcessor::TrackProperties properties;
    properties.name = name;
    return properties;
}

juce::String trackNameOf (int index)
{
    constexpr auto named = static_cast<int> (std::size (trackNames));
    return index < named ? juce::String (trackNames[index]) : "Track " + juce::String (index + 1);
}

/** Other instances of the session around the one whose editor opens, spread
    on a spiral over the surface, each on a named track. */
std::vector<std::unique_ptr<cmachine::CPlugin>> addOthers (cmachine::CPlugin& plugin, const Options& options)
{
    namespace P = cmachine::ParameterIndex;
    std::vector<std::unique_ptr<cmachine::CPlugin>> others;

    if (options.others > 0)
        plugin.updateTrackProperties (trackNamed (trackNameOf (0)));

    for (int index = 0; index < options.others; ++index)
    {
        auto& other = *others.emplace_back (std::make_unique<cmachine::CPlugin>());
        const auto angle = 2.4f * static_cast<float> (index) + 0.6f;
        const auto radius = 0.18f + 0.3f * static_cast<float> (index % 5) / 4.0f;
        other.updateTrackProperties (trackNamed (trackNameOf (index + 1)));
        other.setParameterValue (cmachine::ChangeSource::host, P::x, 0.5f + radius * std::cos (angle));
        other.setParameterValue (cmachine::ChangeSource::host, P::y, 0.5f + radius * std::sin (angle));

        if (index == 2)
        {
            other.setParameterValue (cmachine::ChangeSource::host, P::pairOn, 1.0f);
            other.setParameterValue (cmachine::ChangeSource::host, P::x2, 0.5f + radius * std::cos (angle + 0.5f));
            other.setParameterValue (cmachine::ChangeSource::host, P::y2, 0.5f + radius * std::sin (angle + 0.5f));
        }

        if (index == 4)
            other.setOscEnabled (cmachine::ChangeSource::host, 0);
    }

    if (options.duplicate && ! others.empty())
        others.front()->setObjectNumber (cmachine::ChangeSource::host, plugin.getObjectNumber());

    return others;
}

bool writePng (const juce::Image& image, const juce::File& file)
{
    file.deleteFile();
    juce::FileOutputStream stream (file);
    return stream.openedOk() && juce::PNGImageFormat().writeImageToStream (image, stream);
}

int renderEditor (const juce::StringArray& arguments)
{
    cmachine::CPlugin plugin;
    Options options;

    if (! parseArguments (plugin, arguments, options))
        return 2;

    for (const auto& setting : options.settings)
        plugin.setParameterValue (cmachine::ChangeSource::host, setting.index, setting.value);

    if (! options.renderers.empty() && ! findRenderers (options.renderers))
    {
        std::fprintf (stderr, "discovery did not take the renderers in time\n");
        return 1;
    }

    if (options.reporting)
        reportFromRenderer (plugin);

    if (options.admTarget.isNotEmpty() && ! switchAdmOn (options.admTarget))
    {
        std::fprintf (stderr, "the controller refused ADM-OSC to %s\n", options.admTarget.toRawUTF8());
        return 1;
    }

    // Made before the editor opens and gone only after it closed.
    const auto others = addOthers (plugin, options);

    // What the process that answers for this computer would have heard.
    if (! options.computers.empty())
        cmachine::CController::getInstance()->computerSession().setOtherComputers (options.computers);

    // As if the user had sized the instance's editor so before.
    plugin.setEditorSize (options.editorSize);

    std::unique_ptr<juce::AudioProcessorEditor> editor (plugin.createEditorIfNeeded());
    juce::MessageManager::getInstance()->runDispatchLoopUntil (settleMs);

    if (options.linkTip)
        showLinkTip (*editor);

    if (options.rendererMenu && ! openRendererMenu (*editor))
    {
        std::fprintf (stderr, "the drop-down did not open (it needs a display: run under xvfb-run)\n");
        return 1;
    }

    if (options.sessionList)
    {
        if (auto* list = findChild<cmachine::SessionListPanel> (*editor))
            list->open();
    }

    if (options.admPanel && ! openAdmPanel (*editor))
    {
        std::fprintf (stderr, "the ADM-OSC panel did not open\n");
        return 1;
    }

    const auto output = juce::File::getCurrentWorkingDirectory().getChildFile (options.output);
    const auto image = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
    juce::PopupMenu::dismissAllActiveMenus();
    editor.reset();

    if (! writePng (image, output))
    {
        std::fprintf (stderr, "cannot write %s\n", output.getFullPathName().toRawUTF8());
        return 1;
    }

    std::printf ("%s\n", output.getFullPathName().toRawUTF8());
    return 0;
}
} // namespace

int main (int argc, char* argv[])
{
    // Creating an instance starts service discovery, which must not reach the
    // machine's network.
    if (! cmachine::isolation::isolateFromMachineNetwork())
    {
        std::fprintf (stderr, "cannot leave the machine's network; run as root or inside unshare -n\n");
        return 1;
    }

    juce::StringArray arguments;

    for (int i = 1; i < argc; ++i)
        arguments.add (juce::String::fromUTF8 (argv[i]));

    if (arguments.isEmpty() || arguments[arguments.size() - 1].contains ("=") || arguments[arguments.size() - 1].startsWith ("--"))
    {
        printUsage();
        return 2;
    }

    const juce::ScopedJuceInitialiser_GUI juceRunning;
    return renderEditor (arguments);
}
