// The runner of every benchmark that creates plug-in instances: the process
// first leaves the machine's network for a namespace of its own (an instance
// starts service discovery), then owns one JUCE initialiser for the whole run
// on the thread that runs the benchmarks, which becomes the message thread.

#include "NetworkIsolation.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <cstdio>

int main (int argc, char** argv)
{
    if (! cmachine::isolation::isolateFromMachineNetwork())
    {
        std::fprintf (stderr, "cannot leave the machine's network; run as root or inside unshare -n\n");
        return 1;
    }

    const juce::ScopedJuceInitialiser_GUI juce;
    benchmark::Initialize (&argc, argv);

    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
