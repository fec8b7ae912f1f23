// The host's audio thread writes parameters (MIDI snapshot recalls and host
// automation) while the message thread applies the renderer's reports and
// runs the controller's ticks. Built with ThreadSanitizer in CI.

#include "ExpectedRendererState.h"
#include "HostAutomation.h"
#include "InProcessRenderer.h"
#include "SimulatedAudioThread.h"

#include "BoardMarker.h"
#include "WaitUntil.h"

#include "link/CController.h"

#include <gtest/gtest.h>

#include <thread>

using namespace cmachine;
using namespace cmachine::testing;

namespace
{
namespace P = ParameterIndex;
namespace C = ChangeCode;

/** One kind of change that the host makes on its audio thread, and the code
    that must reach the controller's slot for it. */
struct AudioThreadWrite
{
    const char* name;
    int code;
    void (*write) (CPlugin&, juce::MidiBuffer&, int step);
};

void recallSnapshot (CPlugin&, juce::MidiBuffer& midi, int step)
{
    midi.addEvent (juce::MidiMessage::noteOn (1, 2 - step % 2, juce::uint8 { 100 }), 0);
}

void automateWidth (CPlugin& plugin, juce::MidiBuffer&, int step)
{
    writeAsHost (hostParameter (plugin, P::width), step % 2 == 0 ? 0.25f : 0.75f);
}

void automateReverbSwitch (CPlugin& plugin, juce::MidiBuffer&, int step)
{
    writeAsHost (hostParameter (plugin, P::reverbOn), step % 2 == 0 ? 0.0f : 1.0f);
}

void PrintTo (const AudioThreadWrite& write, std::ostream* stream)
{
    *stream << write.name;
}

class AudioThreadWrites : public ::testing::TestWithParam<AudioThreadWrite>
{
protected:
    void TearDown() override
    {
        plugin.reset();
        EXPECT_EQ (CController::getInstanceWithoutCreating(), nullptr);
    }

    std::unique_ptr<CPlugin> plugin = std::make_unique<CPlugin>();
};
} // namespace

// A change made on the audio thread is the host's own, whatever the message
// thread is doing to the same instance at that moment: it must reach the
// controller's slot, or the renderer never hears of it.
TEST_P (AudioThreadWrites, ReachTheControllerWhileTheRendererWritesTheSameInstance)
{
    constexpr int steps = 100;
    CController::getInstance()->stopTimer();
    ASSERT_TRUE (forgetAllCodes (*plugin));

    std::atomic<bool> audioDone { false };
    std::atomic<int> lost { 0 };

    std::thread audio ([&] {
        juce::AudioBuffer<float> buffer (2, 64);
        juce::MidiBuffer midi;

        // A handful of losses proves the fault; waiting out every one would not.
        for (int step = 0; step < steps && lost.load() < 5; ++step)
        {
            midi.clear();
            GetParam().write (*plugin, midi, step);
            plugin->processBlock (buffer, midi);

            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (1);
            auto arrived = false;

            while (! (arrived = plugin->takeChange (ConsumerSlot::controller, GetParam().code))
                   && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for (std::chrono::milliseconds (1));

            if (! arrived)
                ++lost;
        }

        audioDone = true;
    });

    for (int step = 0; ! audioDone.load(); ++step)
        plugin->setParameterValue (ChangeSource::link, P::reverbLevel, step % 2 == 0 ? -20.0f : -30.0f);

    audio.join();
    EXPECT_EQ (lost.load(), 0) << "changes on the audio thread that never reached the controller";
}

INSTANTIATE_TEST_SUITE_P (Reliability, AudioThreadWrites,
                          ::testing::Values (AudioThreadWrite { "MidiSnapshotRecall", C::snapshotNumber, recallSnapshot },
                                             // clang-format off
                                             AudioThreadWrite { "AutomatedWidth", C::width, automateWidth },
                                             AudioThreadWrite { "AutomatedReverbSwitch", C::reverbOn, automateReverbSwitch }),
                          // clang-format on
                          [] (const ::testing::TestParamInfo<AudioThreadWrite>& write) { return std::string (write.param.name); });
