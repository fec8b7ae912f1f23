// One host process of a computer for the session scenarios
// (session_scenarios.py): the scenario starts several in one network
// namespace, the computer, with the renderer on a host of its own, and
// drives each on its standard input. Built for Linux and Windows alike.
//
//   cm_session_probe <renderer address> [instances]
//
// It makes its instances (one by default), the user types the renderer's
// address, and it prints READY <process id>. Then, one a line:
//
//   ADD                                another instance
//   ADM <target> <port>                ADM-OSC on, to the target's port 4001, listening on the port
//   SET <instance> <object number>     the user types a number
//   OSC <instance> 0|1                 the user switches "osc on"
//   QUIT                               every instance goes -> DESTROYED
//
// and whenever what it shows changes:
//
//   ROLE hub|member|alone              this process's part in the session
//   BOUND 0|1                          the plug-in's port open in the session
//   ADM off|hearing|relayed|in-use     ADM-OSC's listen port: off, held here,
//                                      relayed here by another process, or
//                                      held by a program outside the session
//   NUMBER <instance> <object number>
//   X <instance> <x>                   to three decimals: the renderer's reports (or
//                                      ADM-OSC's) arrive
//   SESSION <entry>;<entry>;...        every instance the editor lists, the
//                                      others' too: number|track|heard (heard:
//                                      1 when the renderer reported it within 5 s)
//   OTHERS <computer>;<computer>;...   the other computers' objects the editor
//                                      lists: name|number,number,...
//   WARNING <instance> <tooltip>       the object number field's tooltip, as
//                                      the editor shows it ("-" for none)
//
// Instance n of the process is on the track "p<process id>-<n>". Everything
// runs on the message thread, as in a host whose editor is closed. It starts
// service discovery: run it only inside a network namespace made for the test
// (on Linux it moves itself into one when started in the machine's own).

#include "NetworkIsolation.h"
#include "TrackNames.h"

#include "core/CPlugin.h"
#include "editor/SessionSummary.h"
#include "link/CController.h"
#include "session/ProcessIdentity.h"

#include <deque>
#include <iostream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace
{
using namespace cmachine;

/** Lines of the standard input, read on a thread of their own, so that the
    message loop never waits for the scenario. */
class CommandLines
{
public:
    CommandLines()
        : reader ([this] {
              for (std::string line; std::getline (std::cin, line);)
                  push (line);

              push ("QUIT");
          })
    {
        reader.detach();
    }

    bool next (std::string& line)
    {
        const std::lock_guard<std::mutex> guard (lock);

        if (lines.empty())
            return false;

        line = lines.front();
        lines.pop_front();
        return true;
    }

private:
    void push (const std::string& line)
    {
        const std::lock_guard<std::mutex> guard (lock);
        lines.push_back (line);
    }

    std::mutex lock;
    std::deque<std::string> lines;
    std::thread reader;
};

/** Prints a line whenever its text changes. */
class Shown
{
public:
    void show (const std::string& heading, const std::string& text)
    {
        if (text == last)
            return;

        last = text;
        std::cout << heading << " " << text << std::endl;
    }

private:
    std::string last = "\n";
};

const char* admStateName (const AdmSettings& settings, const AdmConsole::AdmStatus& status)
{
    if (! settings.enabled)
        return "off";

    if (! status.listening)
        return "in-use";

    return status.relayed ? "relayed" : "hearing";
}

/** ADM-OSC on, as the panel would switch it: "ADM <target> <listen port>". */
void switchAdmOn (const std::string& command)
{
    const auto words = juce::StringArray::fromTokens (juce::String (command), " ", "");
    AdmSettings settings;
    settings.enabled = true;
    settings.targetAddress = words[1];
    settings.listenPort = words[2].getIntValue();

    if (! CController::getInstance()->setAdmSettings (settings))
        std::cout << "REFUSED " << command << std::endl;
}

const char* roleName (SessionEngine::Role role)
{
    switch (role)
    {
        case SessionEngine::Role::hub: return "hub";
        case SessionEngine::Role::member: return "member";
        case SessionEngine::Role::alone: return "alone";
        case SessionEngine::Role::stopped: break;
    }

    return "stopped";
}

std::string describeSession (const SessionSnapshot& session)
{
    std::string text;

    for (const auto& entry : session.entries)
        text += std::to_string (entry.objectNumber) + "|" + entry.trackName.toStdString() + "|"
            + (entry.wasReportedWithin (RendererLink::aliveLimitMs) ? "1" : "0") + ";";

    return text;
}

std::string describeOtherComputers (const SessionSnapshot& session)
{
    std::string text;

    for (const auto& computer : session.otherComputers)
    {
        text += computer.name.toStdString() + "|";

        for (std::size_t index = 0; index < computer.drivenObjects.size(); ++index)
            text += (index == 0 ? "" : ",") + std::to_string (computer.drivenObjects[index]);

        text += ";";
    }

    return text;
}

/** A Windows process cannot leave the network it sees; under Wine the
    scenario starts it inside the computer's namespace, which has an
    interface besides loopback. Elsewhere the probe leaves the machine's
    network, and stays in a namespace a scenario made. */
bool leaveMachineNetwork()
{
#if JUCE_WINDOWS
    return true;
#else
    return isolation::isolateFromMachineNetwork();
#endif
}

class Probe
{
public:
    explicit Probe (juce::String rendererAddressToType) : rendererAddress (std::move (rendererAddressToType)) {}

    void addInstance()
    {
        instances.push_back (std::make_unique<CPlugin>());
        numbers.emplace_back();
        positions.emplace_back();
        warnings.emplace_back();
        instances.back()->updateTrackProperties (testing::trackNamed ("p" + juce::String (ProcessIdentity::processId()) + "-"
                                                                      + juce::String (static_cast<int> (instances.size()))));

        if (instances.size() == 1)
            CController::getInstance()->setRendererAddress (ChangeSource::editor, rendererAddress);
    }

    void run (CommandLines& commands)
    {
        std::cout << "READY " << ProcessIdentity::processId() << std::endl;

        for (;;)
        {
            juce::MessageManager::getInstance()->runDispatchLoopUntil (20);

            for (std::string command; commands.next (command);)
            {
                if (command == "QUIT")
                    return;

                if (command == "ADD")
                    addInstance();
                else if (command.rfind ("ADM ", 0) == 0)
                    switchAdmOn (command);
                else
                    setByUser (command);
            }

            showChanges();
        }
    }

private:
    /** "SET <instance> <number>" or "OSC <instance> 0|1", as the editor sets them. */
    void setByUser (const std::string& command)
    {
        const auto words = juce::StringArray::fromTokens (juce::String (command), false);
        const auto index = words[1].getIntValue() - 1;

        if (words.size() != 3 || index < 0 || index >= static_cast<int> (instances.size()))
            return;

        auto& instance = *instances[static_cast<std::size_t> (index)];

        if (words[0] == "SET")
            instance.setObjectNumber (ChangeSource::editor, words[2].getIntValue());
        else if (words[0] == "OSC")
            instance.setOscEnabled (ChangeSource::editor, words[2] == "1" ? 1 : 0);
    }

    void showChanges()
    {
        auto& controller = *CController::getInstance();
        role.show ("ROLE", roleName (controller.computerSession().getRole()));
        bound.show ("BOUND", controller.renderer().isReceiverBound() ? "1" : "0");
        adm.show ("ADM", admStateName (controller.getAdmSettings(), controller.getAdmStatus()));

        for (std::size_t index = 0; index < instances.size(); ++index)
        {
            const auto label = std::to_string (index + 1) + " ";
            numbers[index].show ("NUMBER", label + std::to_string (instances[index]->getObjectNumber()));
            positions[index].show ("X", label + juce::String (instances[index]->getParameterValue (ParameterIndex::x), 3).toStdString());
        }

        const auto snapshot = controller.readSession();
        session.show ("SESSION", describeSession (snapshot));
        others.show ("OTHERS", describeOtherComputers (snapshot));

        for (std::size_t index = 0; index < instances.size(); ++index)
        {
            const auto& instance = *instances[index];
            const auto tip = SessionSummary::describeSharers (instance.getObjectNumber(), SessionSummary::sharersOf (snapshot, instance),
                                                              SessionSummary::computersSharing (snapshot, instance));
            warnings[index].show ("WARNING", std::to_string (index + 1) + " " + (tip.isEmpty() ? "-" : tip.toStdString()));
        }
    }

    juce::String rendererAddress;
    std::vector<std::unique_ptr<CPlugin>> instances;
    std::vector<Shown> numbers, positions, warnings;
    Shown role, bound, adm, session, others;
};
} // namespace

int main (int argc, char** argv)
{
    const auto count = argc == 3 ? juce::String (argv[2]).getIntValue() : 1;

    if (argc < 2 || argc > 3 || count < 1 || count > 128 || ! leaveMachineNetwork())
    {
        std::cerr << "usage: cm_session_probe <renderer address> [instances] (inside a network namespace)" << std::endl;
        return 2;
    }

    CommandLines commands;
    const juce::ScopedJuceInitialiser_GUI juce;

    {
        Probe probe (argv[1]);

        for (int instance = 0; instance < count; ++instance)
            probe.addInstance();

        probe.run (commands);
    }

    std::cout << "DESTROYED" << std::endl;
    return 0;
}
