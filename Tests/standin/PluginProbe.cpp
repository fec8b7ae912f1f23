// Runs one plug-in instance beside the renderer stand-in and reports what its
// link does, for the stand-in's namespace scenarios:
//
//   cm_standin_plugin_probe <seconds>
//       reads commands from standard input, one per line:
//         set <parameter index> <value>      a change as the editor makes it
//       prints whenever something changes:
//         TARGET <ms> <renderer address> <out port> <in port>
//         ALIVE <ms> 0|1
//         VALUES <ms> <value of parameter 0> ... <value of parameter 23>
//       and DESTROYED <ms> at the end, after the seconds or when standard
//       input closes, whichever comes first.
//
// It starts service discovery: run it only inside a network namespace made
// for the test (it moves itself into one when started in the machine's own).

#include "NetworkIsolation.h"

#include "core/CPlugin.h"
#include "core/ChangeCode.h"
#include "core/HostParameterList.h"
#include "link/CController.h"

#include <poll.h>
#include <unistd.h>

#include <iostream>
#include <sstream>

namespace
{
using namespace cmachine;

constexpr int sliceMs = 10;
// The board's worker hands codes on every 10 ms; this bounds a stuck one.
constexpr juce::uint32 codeArrivalLimitMs = 1000;

class Probe
{
public:
    Probe() : started (juce::Time::getMillisecondCounter()) {}

    void run (juce::uint32 seconds)
    {
        while (elapsed() < seconds * 1000 && readCommands())
        {
            juce::MessageManager::getInstance()->runDispatchLoopUntil (sliceMs);
            printChanges();
        }

        plugin.reset();
        std::cout << "DESTROYED " << elapsed() << std::endl;
    }

private:
    juce::uint32 elapsed() const { return juce::Time::getMillisecondCounter() - started; }

    /** Runs every complete command line waiting; false once input closed. */
    bool readCommands()
    {
        pollfd input { STDIN_FILENO, POLLIN, 0 };

        while (poll (&input, 1, 0) > 0)
        {
            char chunk[256];
            const auto count = read (STDIN_FILENO, chunk, sizeof (chunk));

            if (count <= 0)
                return false;

            pending.append (chunk, static_cast<std::size_t> (count));

            for (auto end = pending.find ('\n'); end != std::string::npos; end = pending.find ('\n'))
            {
                runCommand (pending.substr (0, end));
                pending.erase (0, end + 1);
            }
        }

        return true;
    }

    // Waits, on the message thread, until the change has reached the
    // controller's slot: a renderer report handled in between would write the
    // old value back before the plug-in's echo rules could protect the change.
    void runCommand (const std::string& line)
    {
        std::istringstream words (line);
        std::string command;
        int index = -1;
        float value = 0.0f;

        if (! (words >> command >> index >> value) || command != "set" || ! ParameterIndex::isValid (index))
        {
            std::cout << "BAD COMMAND " << line << std::endl;
            return;
        }

        plugin->setParameterValue (ChangeSource::editor, index, value);
        const auto code = getHostParameterInfo (index).changeCode;
        const auto waitStart = juce::Time::getMillisecondCounter();

        while (! plugin->peekChange (ConsumerSlot::controller, code)
               && juce::Time::getMillisecondCounter() - waitStart < codeArrivalLimitMs)
            juce::Thread::sleep (1);
    }

    void printChanges()
    {
        auto* controller = CController::getInstance();
        printIfChanged (lastTarget, "TARGET", controller->getRendererAddress() + " " + juce::String (controller->getOutPort()) + " " + juce::String (controller->renderer().getInPort()));
        printIfChanged (lastAlive, "ALIVE", controller->isLinkAlive() ? "1" : "0");

        juce::String values;

        for (int index = 0; index < ParameterIndex::count; ++index)
            values << (index == 0 ? "" : " ") << juce::String (plugin->getParameterValue (index), 4);

        printIfChanged (lastValues, "VALUES", values);
    }

    void printIfChanged (juce::String& last, const char* tag, const juce::String& current)
    {
        if (current == last)
            return;

        std::cout << tag << " " << elapsed() << " " << current << std::endl;
        last = current;
    }

    const juce::uint32 started;
    std::unique_ptr<CPlugin> plugin = std::make_unique<CPlugin>();
    std::string pending;
    juce::String lastTarget, lastAlive, lastValues;
};
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2 || ! cmachine::isolation::isolateFromMachineNetwork())
        return 2;

    const juce::ScopedJuceInitialiser_GUI juce;
    Probe().run (static_cast<juce::uint32> (juce::String (argv[1]).getIntValue()));
    return 0;
}
