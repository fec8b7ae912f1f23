// The plug-in side of the fault-injection scenarios (fault_scenarios.py): a
// host with instances in the network namespace that a scenario made, where
// the scenario takes links down, moves the renderer, holds ports and floods.
// See FaultHost.h for its commands.
//
//   cm_fault_host <instances> <renderer address>

#include "FaultHost.h"

#include "NetworkIsolation.h"

#include <csignal>
#include <iostream>

int main (int argc, char** argv)
{
    // Inside the scenario's namespace this changes nothing; started by hand,
    // it keeps discovery's multicast off the machine's network.
    if (argc != 3 || ! cmachine::isolation::isolateFromMachineNetwork())
    {
        std::cerr << "usage: cm_fault_host <instances> <renderer address> (as root or inside a network namespace)" << std::endl;
        return 2;
    }

    const auto instances = juce::String (argv[1]).getIntValue();

    if (instances < 1 || instances > 128)
    {
        std::cerr << "between 1 and 128 instances" << std::endl;
        return 2;
    }

    std::signal (SIGPIPE, SIG_IGN);
    const juce::ScopedJuceInitialiser_GUI juce;
    cmachine::faults::FaultHost host (instances, argv[2]);
    host.run();
    return 0;
}
