// A stand-in for the Corvanth-Ruvirev renderer, for trying the plug-in and
// finding faults in its link without the renderer itself:
//
//     cm_renderer_standin [--quiet] [--animate OBJECTS] [--name NAME]
//
// It advertises itself on the local network as the renderer does, so every
// plug-in host there adopts it: run it on a network of its own, or, as
// Tools/run.sh does, in a private network namespace beside the plug-in.

#include "Console.h"
#include "RendererStandin.h"
#include "StandinOptions.h"

#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>

namespace
{
constexpr const char* programName = "cm_renderer_standin";

std::atomic<bool> stopRequested { false };

static_assert (std::atomic<bool>::is_always_lock_free, "set from a signal handler");

extern "C" void requestStop (int) { stopRequested = true; }

/** Ctrl-C, a terminal that closes and a plain kill all end the stand-in
    cleanly: the loop sees the flag within one wait slice. */
void installStopHandlers()
{
    struct sigaction action
    {};
    action.sa_handler = requestStop;
    sigemptyset (&action.sa_mask);

    for (const auto signalNumber : { SIGINT, SIGTERM, SIGHUP })
        sigaction (signalNumber, &action, nullptr);
}
} // namespace

int main (int argc, char** argv)
{
    using namespace cmachine::standin;

    auto parsed = StandinOptions::parse (std::vector<std::string> (argv + 1, argv + argc));

    if (const auto* problem = std::get_if<std::string> (&parsed))
    {
        std::fprintf (stderr, "%s: %s\nTry '%s --help' for more information.\n", programName, problem->c_str(), programName);
        return 2;
    }

    const auto& options = std::get<StandinOptions> (parsed);

    if (options.showHelp)
    {
        std::fputs (StandinOptions::usage (programName).c_str(), stdout);
        return 0;
    }

    installStopHandlers();
    Console console (stdout, options.quiet, isatty (STDOUT_FILENO) != 0);
    RendererStandin standin (options, console);

    if (const auto problem = standin.start())
    {
        std::fprintf (stderr, "%s: %s\n", programName, problem->c_str());
        return 1;
    }

    standin.run (stopRequested);
    return 0;
}
