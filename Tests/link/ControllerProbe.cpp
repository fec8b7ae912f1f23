// Runs plug-in instances for the discovery scenarios between namespaces.
//
//   cm_controller_probe <seconds> [--restore ADDRESS [NAME]] [--type ADDRESS] [--choose NAME]
//       Runs one instance for that long and prints where its link points
//       whenever that changes, and what the renderer drop-down shows:
//       TARGET <ms since start> <renderer address> <out port> <in port>
//       MENU <ms since start> <item>;<item>;...      (text|address|ticked|disabled)
//       CHOSE <ms since start> <name> <address>
//       DESTROYED <ms>
//       --restore: right after the instance is made, the host restores a
//         session whose record holds ADDRESS, remembering NAME as the
//         user's choice when it is given (as a session saved with a renderer
//         picked from the drop-down);
//       --type: right after that, the user types ADDRESS in the editor;
//       --choose: once the drop-down lists a renderer named NAME, the user
//         picks it (once).
//
//   cm_controller_probe close-as-browse-ends <cycles>
//       Creates and destroys the process's only instance that many times,
//       each time at the moment its controller's first browse ends, when a
//       renderer that answered moves the link from the browse thread:
//       CAUGHT <cycles in which the browse's end was seen> OF <cycles>
//       DESTROYED <ms>
//
// It starts service discovery: run it only inside a network namespace made
// for the test (it moves itself into one when started in the machine's own).

#include "NetworkIsolation.h"

#include "core/CPlugin.h"
#include "core/StateRecord.h"
#include "editor/RendererMenu.h"
#include "link/CController.h"
#include "link/ChosenRendererExtension.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;

struct FollowOptions
{
    int seconds = 0;
    juce::String restoreAddress;
    std::string restoreName;
    juce::String typedAddress;
    std::string chooseName;
};

/** A session saved by an instance whose link was on address, remembering
    the user's choice of the renderer named name when it is not empty. */
juce::MemoryBlock savedSession (const juce::String& address, const std::string& name)
{
    cmachine::StateRecord record;
    record.versionWord = 65536;
    record.rendererAddress = address;
    record.objectNumber = 1;
    record.oscSwitch = 1;
    record.layerNumber = 1;
    juce::MemoryBlock state;
    record.appendTo (state);

    if (! name.empty())
        cmachine::ChosenRendererExtension::appendTo (state, { address, name });

    return state;
}

/** What the drop-down shows, one item after the other. */
juce::String describeMenu (cmachine::CController& controller)
{
    const auto menu = cmachine::RendererMenu::create (controller.getRecentRemotes(), controller.getRendererInUse(),
                                                      controller.getChosenRenderer(), [] (const cmachine::RemoteEntry&) {});
    juce::StringArray items;

    for (juce::PopupMenu::MenuItemIterator iterator (menu); iterator.next();)
    {
        const auto& item = iterator.getItem();
        items.add (item.text + "|" + item.shortcutKeyDescription + (item.isTicked ? "|ticked" : "") + (item.isEnabled ? "" : "|disabled"));
    }

    return items.joinIntoString (";");
}

/** Picks the renderer named name from what discovery found, as the drop-down does. */
bool choose (cmachine::CController& controller, const std::string& name, const std::function<juce::uint32()>& elapsed)
{
    for (const auto& renderer : controller.getRecentRemotes())
    {
        if (renderer.name == name)
        {
            controller.chooseRenderer (cmachine::ChangeSource::editor, juce::String (renderer.address), renderer.name);
            std::cout << "CHOSE " << elapsed() << " " << name << " " << renderer.address << std::endl;
            return true;
        }
    }

    return false;
}

void followTarget (const FollowOptions& options, const std::function<juce::uint32()>& elapsed)
{
    auto plugin = std::make_unique<cmachine::CPlugin>();
    auto* controller = cmachine::CController::getInstance();

    if (options.restoreAddress.isNotEmpty())
    {
        const auto session = savedSession (options.restoreAddress, options.restoreName);
        plugin->setStateInformation (session.getData(), static_cast<int> (session.getSize()));
    }

    if (options.typedAddress.isNotEmpty())
        controller->setRendererAddress (cmachine::ChangeSource::editor, options.typedAddress);

    auto chosen = options.chooseName.empty();
    juce::String lastTarget;
    juce::String lastMenu;

    while (elapsed() < static_cast<juce::uint32> (options.seconds) * 1000)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);

        if (! chosen)
            chosen = choose (*controller, options.chooseName, elapsed);

        const auto target = controller->getRendererAddress() + " " + juce::String (controller->getOutPort())
            + " " + juce::String (controller->renderer().getInPort());

        if (target != lastTarget)
        {
            std::cout << "TARGET " << elapsed() << " " << target << std::endl;
            lastTarget = target;
        }

        if (const auto menu = describeMenu (*controller); menu != lastMenu)
        {
            std::cout << "MENU " << elapsed() << " " << menu << std::endl;
            lastMenu = menu;
        }
    }
}

std::optional<FollowOptions> readOptions (int argc, char** argv)
{
    FollowOptions options;
    options.seconds = juce::String (argv[1]).getIntValue();

    for (int i = 2; i < argc; ++i)
    {
        const std::string option = argv[i];
        const auto hasValue = i + 1 < argc;

        if (option == "--restore" && hasValue)
        {
            options.restoreAddress = argv[++i];

            if (i + 1 < argc && argv[i + 1][0] != '-')
                options.restoreName = argv[++i];
        }
        else if (option == "--type" && hasValue)
            options.typedAddress = argv[++i];
        else if (option == "--choose" && hasValue)
            options.chooseName = argv[++i];
        else
            return std::nullopt;
    }

    return options;
}

/** The descriptors of the process's open sockets. */
std::vector<int> openSockets()
{
    std::vector<int> sockets;
    auto* directory = opendir ("/proc/self/fd");

    if (directory == nullptr)
        return sockets;

    while (const auto* entry = readdir (directory))
    {
        std::array<char, 64> target {};
        const auto path = std::string ("/proc/self/fd/") + entry->d_name;
        const auto length = readlink (path.c_str(), target.data(), target.size() - 1);

        if (length > 0 && std::string (target.data(), static_cast<std::size_t> (length)).rfind ("socket:", 0) == 0)
            sockets.push_back (std::atoi (entry->d_name));
    }

    closedir (directory);
    return sockets;
}

/** Waits until one of the sockets open now is closed: the first to close is
    the browse's, right before it reports. Asks only the kernel, so it orders
    nothing between the browse thread and this one, and asks it cheaply, so
    that the instance goes away within microseconds of the close. */
bool waitForASocketToClose (Clock::duration limit)
{
    const auto sockets = openSockets();
    const auto deadline = Clock::now() + limit;

    while (Clock::now() < deadline)
        for (const auto descriptor : sockets)
            if (fcntl (descriptor, F_GETFD) == -1)
                return true;

    return false;
}

/** One cycle: the instance's controller starts browsing at once; a renderer
    that answers makes the browse's end move the link from the browse thread,
    and the instance goes away right then. */
bool closeAsBrowseEnds()
{
    auto plugin = std::make_unique<cmachine::CPlugin>();
    // The browse lasts a second after the renderer's answer; by now its
    // sockets are open and its answer is in.
    std::this_thread::sleep_for (std::chrono::milliseconds (500));
    const auto caught = waitForASocketToClose (std::chrono::seconds (3));
    plugin.reset();
    return caught;
}
} // namespace

int main (int argc, char** argv)
{
    const auto closing = argc == 3 && std::string (argv[1]) == "close-as-browse-ends";
    const auto options = closing || argc < 2 ? std::nullopt : readOptions (argc, argv);

    if ((! options && ! closing) || ! cmachine::isolation::isolateFromMachineNetwork())
        return 2;

    const juce::ScopedJuceInitialiser_GUI juce;
    const auto started = juce::Time::getMillisecondCounter();
    const auto elapsed = [started] { return juce::Time::getMillisecondCounter() - started; };

    if (closing)
    {
        const auto cycles = juce::String (argv[2]).getIntValue();
        auto caught = 0;

        for (int cycle = 0; cycle < cycles; ++cycle)
            caught += closeAsBrowseEnds() ? 1 : 0;

        std::cout << "CAUGHT " << caught << " OF " << cycles << std::endl;
    }
    else
    {
        followTarget (*options, elapsed);
    }

    std::cout << "DESTROYED " << elapsed() << std::endl;
    return 0;
}
