// Runs plug-in instances for the discovery scenarios between namespaces.
//
//   cm_controller_probe <seconds>
//       Runs one instance for that long and prints where its link points
//       whenever that changes:
//       TARGET <ms since start> <renderer address> <out port> <in port>
//       DESTROYED <ms>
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
#include "link/CController.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;

void followTarget (int seconds, const std::function<juce::uint32()>& elapsed)
{
    auto plugin = std::make_unique<cmachine::CPlugin>();
    auto* controller = cmachine::CController::getInstance();
    juce::String lastTarget;

    while (elapsed() < static_cast<juce::uint32> (seconds) * 1000)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);

        const auto target = controller->getRendererAddress() + " " + juce::String (controller->getOutPort())
            + " " + juce::String (controller->getInPort());

        if (target != lastTarget)
        {
            std::cout << "TARGET " << elapsed() << " " << target << std::endl;
            lastTarget = target;
        }
    }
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

    if ((argc != 2 && ! closing) || ! cmachine::isolation::isolateFromMachineNetwork())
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
        followTarget (juce::String (argv[1]).getIntValue(), elapsed);
    }

    std::cout << "DESTROYED " << elapsed() << std::endl;
    return 0;
}
