// The renderer link while everything happens at once: instances come and go
// on the message thread, the host automates on its audio thread, the renderer
// reports from its own threads, discovery moves the link from its browse
// thread, and the controller's timer ticks. Built with ThreadSanitizer in CI.

#include "DiscoveryBrowses.h"
#include "InProcessRenderer.h"
#include "LinkConvergenceCheck.h"
#include "SimulatedAudioThread.h"

#include "WaitUntil.h"

#include "discovery/DiscoveryLog.h"
#include "link/CController.h"

#include <gtest/gtest.h>

#include <random>
#include <thread>

using namespace cmachine;
using namespace cmachine::testing;

namespace
{
namespace P = ParameterIndex;
using Clock = std::chrono::steady_clock;

// The renderer opens an endpoint at both addresses, so whichever one the link moves to, what the
// controller sends there is recorded.
const juce::StringArray rendererAddresses { "127.0.0.1", "127.0.0.2" };

/** Reports positions for objects 1 to the count every 20 ms from its own thread,
    as the renderer does, until it is destroyed. */
class ReportingRenderer
{
public:
    ReportingRenderer (InProcessRenderer& rendererToUse, int objectCount)
        : renderer (rendererToUse),
          thread ([this, objectCount] { run (objectCount); })
    {
    }

    ~ReportingRenderer()
    {
        // Cleared before the join: run() only leaves its loop when it sees false, so joining first
        // would wait forever. It finishes the current round and sleep, so destruction can take a
        // little over 20 ms.
        running = false;
        thread.join();
    }

private:
    void run (int objectCount)
    {
        // The fixed seed repeats the same coordinates in every run; only the interleaving with the
        // other threads varies.
        std::mt19937 random (7);
        std::uniform_real_distribution<float> coordinate (0.0f, 1.0f);

        while (running.load())
        {
            for (int object = 1; object <= objectCount; ++object)
                renderer.send (juce::OSCMessage ("/cm/plugin/obj/pos/xyz/" + juce::String (object),
                                                 coordinate (random), coordinate (random), coordinate (random)));

            std::this_thread::sleep_for (std::chrono::milliseconds (20));
        }
    }

    InProcessRenderer& renderer;
    std::atomic<bool> running { true };
    // Declared last because members are initialised in declaration order: the thread starts in the
    // initialiser list and reads renderer and running at once.
    std::thread thread;
};

class ControllerConcurrency : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (renderer.start()) << "the renderer's ports are taken";
        audio.start();
    }

    void TearDown() override
    {
        // Stopped before the instances go, so the removals below do not compete with running
        // blocks.
        audio.stop();

        while (! instances.empty())
            removeInstance (0);

        // The controller lives only as long as some instance does, so with the list empty it must
        // be gone.
        EXPECT_EQ (CController::getInstanceWithoutCreating(), nullptr);
        // Recorded in the test's report and not compared with a limit, so a slow machine does not
        // fail the test.
        RecordProperty ("worstBlockMicroseconds", static_cast<int> (audio.takeStatistics().worst.count()));
    }

    void addInstance()
    {
        // The vector owns the instance through a pointer, so when the vector grows the CPlugin
        // itself stays put and the address given to the audio thread remains valid.
        instances.push_back (std::make_unique<CPlugin>());
        ASSERT_TRUE (audio.attach (*instances.back()));
    }

    void removeInstance (std::size_t position)
    {
        // The detach must come first: it returns only once the audio thread cannot be using the
        // instance, and the erase then destroys it. Later instances move down one position.
        audio.detach (*instances[position]);
        instances.erase (instances.begin() + static_cast<std::ptrdiff_t> (position));
    }

    std::vector<CPlugin*> live() const
    {
        std::vector<CPlugin*> pointers;

        for (const auto& instance : instances)
            pointers.push_back (instance.get());

        return pointers;
    }

    // Timer ticks and messages posted to the message thread are handled only while this loop runs,
    // so a plain sleep here would stall the controller.
    static void pumpFor (std::chrono::milliseconds duration)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (static_cast<int> (duration.count()));
    }

    void expectConvergence()
    {
        // Random automation would overwrite the values the check writes. Blocks go on, but the
        // host's work stays off for the rest of the test. Any ReportingRenderer must be destroyed
        // before this call for the same reason.
        audio.setHostWorkEnabled (false);
        LinkConvergenceCheck check (renderer, 11);

        for (const auto& line : check.run (live(), CController::getInstance()->getRendererAddress()))
            ADD_FAILURE() << line;
    }

    InProcessRenderer renderer { rendererAddresses };
    // At most 32 instances, a block every 2 ms and seed 3. With about 500 blocks a second, the
    // chances of 0.2 and 0.05 come to roughly 100 parameter writes and 25 note-ons a second for
    // each instance.
    SimulatedAudioThread audio { { 32, std::chrono::microseconds (2000), 3 }, SimulatedAudioThread::randomAutomation (0.2, 0.05) };
    std::vector<std::unique_ptr<CPlugin>> instances;
    std::mt19937 random { 5 };
};
} // namespace

TEST_F (ControllerConcurrency, InstancesComeAndGoWhileEveryThreadWorksAndTheLinkStillConverges)
{
    for (int i = 0; i < 12; ++i)
        addInstance();

    {
        ReportingRenderer reports (renderer, 16);
        std::atomic<bool> browsing { true };

        // The browse thread reports a renderer now here, now there, each time
        // as the only browse its cache has heard, as a handler just made does.
        std::thread browse ([&] {
            for (int round = 0; browsing.load(); ++round)
            {
                DiscoveryBrowses().report (CController::getInstance()->rendererDiscovery(), { { "Studio", rendererAddresses[round % 2].toStdString(), 5341 } });
                std::this_thread::sleep_for (std::chrono::milliseconds (70));
            }
        });

        const auto end = Clock::now() + std::chrono::seconds (4);

        while (Clock::now() < end)
        {
            // Both bounds are included, so a replacement and a state restore each come up about a
            // quarter of the time, and half of the steps only run the message loop. Four seconds
            // allow at most about 200 steps.
            switch (std::uniform_int_distribution<int> (0, 3) (random))
            {
                case 0:
                    // The distribution includes its upper bound, hence size() - 1, which needs a
                    // list that is not empty. The count dips from 12 to 11 and returns, so the
                    // controller stays alive for the browse thread.
                    removeInstance (std::uniform_int_distribution<std::size_t> (0, instances.size() - 1) (random));
                    addInstance();
                    break;

                case 1:
                {
                    juce::MemoryBlock state;
                    instances.front()->getStateInformation (state);
                    instances.back()->setStateInformation (state.getData(), static_cast<int> (state.getSize()));
                    break;
                }

                default:
                    break;
            }

            pumpFor (std::chrono::milliseconds (20));
        }

        // The browse thread must be joined inside this scope, as it refers to browsing. The
        // scope's end then stops the reports too, leaving no outside writer when convergence is
        // checked.
        browsing = false;
        browse.join();
    }

    expectConvergence();
}

TEST_F (ControllerConcurrency, TheControllerComesAndGoesWhileReportsArrive)
{
    {
        // Outlives all the rounds, so positions keep arriving while the controller is being made,
        // while it is running and while it is being destroyed.
        ReportingRenderer reports (renderer, 4);

        for (int round = 0; round < 30; ++round)
        {
            addInstance();
            addInstance();
            pumpFor (std::chrono::milliseconds (30));
            // The higher position goes first, so that position 0 is still valid for the second
            // removal, which takes the last instance and the controller with it.
            removeInstance (1);
            removeInstance (0);
            ASSERT_EQ (CController::getInstanceWithoutCreating(), nullptr) << "round " << round;
        }
    }

    // After 30 lifetimes of the controller, a new one must still bind its port and bring both
    // instances into agreement with the renderer.
    addInstance();
    addInstance();
    expectConvergence();
}

TEST_F (ControllerConcurrency, DiscoveryMovesTheLinkFromItsOwnThreadsWhileItRuns)
{
    for (int i = 0; i < 6; ++i)
        addInstance();

    ReportingRenderer reports (renderer, 6);
    // A host asks for the plug-in, which starts a browse; the renderer's
    // answer reaches that browse from the discovery engine's thread.
    std::thread engine ([] {
        DiscoveryLog::emitLogLine ("10.0.0.9:5353 : question PTR _cmplugin._udp.local.\n");

        // Repeated for about a second (20 lines, 50 ms apart), so a browse that is not yet
        // listening at the first answer can still catch a later one.
        for (int line = 0; line < 20; ++line)
        {
            DiscoveryLog::emitLogLine ("127.0.0.2:5353 : additional Studio._cmremote._udp.local. SRV studio.local. "
                                       "priority 0 weight 0 port 5341\n");
            std::this_thread::sleep_for (std::chrono::milliseconds (50));
        }
    });

    const auto moved = waitUntil ([] { return CController::getInstance()->getRendererAddress() == "127.0.0.2"; },
                                  std::chrono::seconds (8));
    // Joined before the assertion, because a failed ASSERT_TRUE returns from the test and
    // destroying a thread that is still joinable ends the process.
    engine.join();
    ASSERT_TRUE (moved) << "the link stayed at " << CController::getInstance()->getRendererAddress();
}
