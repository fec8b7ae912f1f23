// The soak of the renderer link: see Soak.h for what runs and RELIABILITY.md
// for what is checked. It creates plug-in instances, which start discovery,
// so it first leaves the machine's network for a namespace of its own.
//
//   cm_soak [--seconds N] [--instances N] [--round-seconds N] [--seed N]

#include "Soak.h"

#include "NetworkIsolation.h"

#include <csignal>
#include <iostream>

int main (int argc, char** argv)
{
    if (! cmachine::isolation::isolateFromMachineNetwork())
    {
        std::cerr << "cannot leave the machine's network; run as root or inside unshare -n" << std::endl;
        return 2;
    }

    std::string error;
    const auto options = cmachine::soak::SoakOptions::parse (argc, argv, error);

    if (! options)
    {
        std::cerr << error << "\nusage: cm_soak [--seconds N] [--instances N] [--round-seconds N] [--seed N]" << std::endl;
        return 2;
    }

    std::signal (SIGPIPE, SIG_IGN);
    const juce::ScopedJuceInitialiser_GUI juce;
    std::cout << "soak: " << options->seconds << " s, " << options->instances << " instances, rounds of "
              << options->roundSeconds << " s, seed " << options->seed << std::endl;

    std::vector<std::string> failures;

    {
        cmachine::soak::Soak soak (*options);
        // The checks and reloads after the last round's load take well under a minute.
        cmachine::soak::Watchdog watchdog (std::chrono::seconds (options->seconds + 300), std::chrono::seconds (60),
                                           [&soak] { return soak.getAudioCycles(); });
        failures = soak.run (watchdog, std::cout);
    }

    for (const auto& failure : failures)
        std::cout << "FAILED: " << failure << std::endl;

    std::cout << (failures.empty() ? "soak passed" : "soak failed") << std::endl;
    return failures.empty() ? 0 : 1;
}
