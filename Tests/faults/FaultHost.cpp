/*
 * Runs plug-in instances under a simulated audio thread and answers text commands from standard
 * input with lines on standard output. The loop alternates short stretches of message dispatching
 * with reading whatever input has arrived, and each complete line becomes a controller call, a
 * measurement or the shutdown. Commands run on the message thread; a save does its work on a
 * thread of its own, which has to end before the instances are deleted.
 */
#include "FaultHost.h"

#include "ProcessFigures.h"

#include "link/CController.h"

#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <iostream>
#include <mutex>

namespace cmachine::faults
{

namespace
{
namespace P = ParameterIndex;

// The host's automation: a write in one block of three, a snapshot recall in
// one block of a hundred, per instance. The object number and "osc on" stay,
// so that every instance keeps talking to the renderer while faults come.
constexpr double writeChancePerBlock = 0.3;
constexpr double noteChancePerBlock = 0.01;
const std::vector<int> automatedParameters { P::x, P::y, P::z, P::layerNumber, P::layerLevel, P::layerOn, P::width,
                                             // clang-format off
                                             P::renderMode, P::reverbLevel, P::reverbOn, P::curvePosition, P::space,
                                             P::pairOn, P::spread, P::coordinate, P::masterLevel, P::masterOn,
                                             P::snapshotRewrite, P::snapshotNumber, P::x2, P::y2, P::z2 };
// clang-format on

void reply (const std::string& line)
{
    // The state thread answers too.
    static std::mutex lock;
    // Held until the line is flushed, so that replies from two threads cannot mix within a line.
    const std::lock_guard<std::mutex> guard (lock);
    std::cout << line << std::endl;
}
} // namespace

// Needs at least one instance, because STATUS and SAVE use the first one without looking.
FaultHost::FaultHost (int instanceCount, const juce::String& rendererAddress)
    : audio ({ static_cast<std::size_t> (instanceCount), std::chrono::microseconds (10667), 1 },
             testing::SimulatedAudioThread::randomAutomation (writeChancePerBlock, noteChancePerBlock, automatedParameters))
{
    for (int i = 0; i < instanceCount; ++i)
    {
        // Held by pointer, so an instance keeps its address when the vector grows.
        instances.push_back (std::make_unique<CPlugin>());
        audio.attach (*instances.back());
    }

    CController::getInstance()->setRendererAddress (ChangeSource::editor, rendererAddress);
    audio.start();
    reply ("READY");
}

FaultHost::~FaultHost()
{
    // Does nothing after QUIT; otherwise it joins the state thread, whose destruction while
    // joinable would end the process.
    quit();
}

void FaultHost::run()
{
    while (! quitting)
    {
        // Commands wait for about 10 ms at most here, and a slow command in turn holds up the
        // message loop.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
        readCommands();
    }
}

void FaultHost::readCommands()
{
    pollfd standardInput { STDIN_FILENO, POLLIN, 0 };

    // A timeout of 0 makes this a mere look, so the message loop is never held up waiting for
    // input.
    while (! quitting && poll (&standardInput, 1, 0) > 0)
    {
        char buffer[256];
        const auto count = read (STDIN_FILENO, buffer, sizeof (buffer));

        // Zero is the end of input and a negative count an error; both shut down, and an
        // unfinished line is dropped.
        if (count <= 0)
        {
            quit();
            return;
        }

        input.append (buffer, static_cast<std::size_t> (count));

        // A read may end inside a line: "STATUS\nWIN" handles STATUS and keeps "WIN" for the next
        // read. Lines after QUIT are left alone, as no instance exists by then.
        for (auto end = input.find ('\n'); end != std::string::npos && ! quitting; end = input.find ('\n'))
        {
            const auto line = input.substr (0, end);
            input.erase (0, end + 1);
            handle (line);
        }
    }
}

void FaultHost::handle (const std::string& line)
{
    if (line == "STATUS")
        printStatus();
    else if (line == "WINDOW")
        printWindow();
    else if (line.rfind ("ADDRESS ", 0) == 0)
    {
        CController::getInstance()->setRendererAddress (ChangeSource::editor, juce::String (line.substr (8)));
        reply (line);
    }
    else if (line.rfind ("CHOOSE ", 0) == 0)
    {
        choose (line.substr (7));
    }
    else if (line.rfind ("ADM ", 0) == 0)
    {
        // Starts from default settings each time, so nothing carries over from an earlier ADM
        // command.
        AdmSettings settings;
        settings.enabled = true;
        settings.targetAddress = juce::String (line.substr (4));
        reply (CController::getInstance()->setAdmSettings (settings) ? line : "REFUSED " + line);
    }
    else if (line.rfind ("AUTOMATION ", 0) == 0)
    {
        // Anything other than "0" turns automation on.
        audio.setHostWorkEnabled (line.substr (11) != "0");
        reply (line);
    }
    else if (line == "SAVE")
        saveOnAHostThread();
    else if (line == "QUIT")
        quit();
    else
        reply ("UNKNOWN " + line);
}

void FaultHost::printStatus()
{
    auto& controller = *CController::getInstance();
    reply ("STATUS address=" + controller.getRendererAddress().toStdString()
           + " bound=" + std::to_string (controller.renderer().isReceiverBound() ? 1 : 0)
           + " alive=" + std::to_string (controller.isLinkAlive() ? 1 : 0)
           + " rss_mib=" + std::to_string (testing::residentMebibytes())
           + " threads=" + std::to_string (testing::threadCount())
           + " strangers=" + std::to_string (controller.renderer().getDatagramsFromStrangers())
           + " master_level=" + std::to_string (instances.front()->getParameterValue (P::masterLevel))
           + " adm_strangers=" + std::to_string (controller.getAdmStatus().datagramsFromStrangers)
           + " adm_dropped=" + std::to_string (controller.getAdmStatus().messagesDropped)
           + " adm_over_budget=" + std::to_string (controller.getAdmStatus().messagesOverBudget)
           + " found=" + std::to_string (CController::getInstance()->getRecentRemotes().size()));
}

void FaultHost::choose (const std::string& name)
{
    auto* controller = CController::getInstance();

    // The first match wins if several renderers share a name.
    for (const auto& renderer : controller->getRecentRemotes())
    {
        if (renderer.name == name)
        {
            controller->chooseRenderer (ChangeSource::editor, juce::String (renderer.address), renderer.name);
            reply ("CHOSEN " + name + " " + renderer.address);
            return;
        }
    }

    reply ("NOT FOUND " + name);
}

void FaultHost::printWindow()
{
    const auto blocks = audio.takeStatistics();
    // Taking the gap also resets it; fractions are cut, so 23.9 ms prints as 23.
    reply ("WINDOW worst_block_us=" + std::to_string (blocks.worst.count()) + " blocks=" + std::to_string (blocks.blocks)
           + " longest_gap_ms=" + std::to_string (static_cast<long> (lag.takeLongestGapMs())));
}

void FaultHost::saveOnAHostThread()
{
    // Assigning to a joinable std::thread would terminate the process, so a second SAVE blocks the
    // message thread until the first is done.
    if (stateThread.joinable())
        stateThread.join();

    stateThread = std::thread ([&instance = *instances.front()] {
        const auto start = std::chrono::steady_clock::now();
        juce::MemoryBlock state;
        instance.getStateInformation (state);
        const auto took = std::chrono::duration_cast<std::chrono::milliseconds> (std::chrono::steady_clock::now() - start);
        reply ("SAVED ms=" + std::to_string (took.count()) + " bytes=" + std::to_string (state.getSize()));
    });
}

void FaultHost::quit()
{
    if (quitting)
        return;

    // Set first, so that the destructor's later call returns at once.
    quitting = true;

    // The save holds a reference to the first instance, so it must finish before the instances go.
    if (stateThread.joinable())
        stateThread.join();

    // Blocks stop before the instances are detached, and they are detached before they are
    // deleted.
    audio.stop();

    for (auto& instance : instances)
        audio.detach (*instance);

    instances.clear();
    reply ("DESTROYED");
}

} // namespace cmachine::faults
