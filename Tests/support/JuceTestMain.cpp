// The test runner of every test that uses JUCE: one JUCE initialiser for the
// whole run, on the thread that runs the tests, which becomes the message thread.
// Plug-in instances start service discovery, so the run first moves into a
// network namespace of its own: never on the machine's network, and never
// beside another test program that ctest runs at the same time. On Windows a
// crash ends the run at once with a failing status and the stack.

#include "CrashReport.h"
#include "NetworkIsolation.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <csignal>
#include <cstdio>

namespace
{
class JuceEnvironment : public ::testing::Environment
{
public:
    void SetUp() override { initialiser = std::make_unique<juce::ScopedJuceInitialiser_GUI>(); }
    void TearDown() override { initialiser.reset(); }

private:
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> initialiser;
};
} // namespace

int main (int argc, char** argv)
{
#if JUCE_WINDOWS
    cmachine::testing::reportCrashesAndFail();
#endif

    if (! cmachine::isolation::isolateInNetworkOfItsOwn())
    {
        std::fprintf (stderr, "cannot isolate the tests from the machine's network; "
                              "run them as root or inside a network namespace (unshare -n)\n");
        return 1;
    }

#ifdef SIGPIPE
    // A peer program that ends early must fail the test, not kill the runner.
    std::signal (SIGPIPE, SIG_IGN);
#endif

    ::testing::InitGoogleTest (&argc, argv);
    ::testing::AddGlobalTestEnvironment (new JuceEnvironment());
    return RUN_ALL_TESTS();
}
