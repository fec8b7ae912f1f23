// Which thread tells the host of a change that the host did not make itself:
// the host's own threads only, whatever thread made the change.

#include "core/CPlugin.h"
#include "core/HostComponentHandler.h"
#include "core/HostThreadCalls.h"
#include "link/CController.h"

#include "BoardMarker.h"
#include "HostCallRecorder.h"

#include <gtest/gtest.h>

#include <pluginterfaces/vst/ivsteditcontroller.h>

#include <cstring>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

using namespace cmachine;
using namespace cmachine::testing;

namespace
{
namespace P = ParameterIndex;
namespace C = ChangeCode;
using Kind = HostCallRecorder::Kind;

/** Runs the work on a thread that the plug-in started and made JUCE's message
    thread, as JUCE's VST3 wrapper on Linux does until the host attaches an
    editor to its run loop; then the test's thread is the message thread again. */
void onThePluginsOwnMessageThread (std::function<void()> work)
{
    class PluginMessageThread : public juce::Thread
    {
    public:
        explicit PluginMessageThread (std::function<void()> workToRun)
            : juce::Thread ("plug-in message thread"), work (std::move (workToRun)) {}

        void run() override
        {
            juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
            work();
        }

    private:
        std::function<void()> work;
    };

    PluginMessageThread thread (std::move (work));
    thread.startThread();
    const auto ended = thread.waitForThreadToExit (10000);
    juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
    ASSERT_TRUE (ended);
}

/** One block on a thread of its own, as the host's audio thread; returns its id. */
std::thread::id runBlockOnAudioThread (CPlugin& plugin, juce::MidiBuffer& midi)
{
    std::thread::id audioThread;
    std::thread audio ([&] {
        juce::AudioBuffer<float> buffer (2, 64);
        audioThread = std::this_thread::get_id();
        plugin.processBlock (buffer, midi);
    });
    audio.join();
    return audioThread;
}

juce::MidiBuffer noteOn (int note)
{
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, note, juce::uint8 { 100 }), 0);
    return midi;
}

int count (const std::vector<HostCallRecorder::Call>& calls, Kind kind, int index)
{
    return static_cast<int> (std::count_if (calls.begin(), calls.end(), [&] (const auto& call) { return call.kind == kind && call.index == index; }));
}

bool allOn (const std::vector<HostCallRecorder::Call>& calls, std::thread::id thread)
{
    return std::all_of (calls.begin(), calls.end(), [&] (const auto& call) { return call.thread == thread; });
}

// VST3's interfaces are released, never deleted through the interface, and
// declare no virtual destructor.
JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wnon-virtual-dtor")

/** A VST3 host's component handler: records every edit and its thread. */
class RecordingComponentHandler final : public Steinberg::Vst::IComponentHandler
{
public:
    struct Edit
    {
        Kind kind;
        Steinberg::Vst::ParamID id;
        double value;
        std::thread::id thread;
    };

    Steinberg::tresult PLUGIN_API beginEdit (Steinberg::Vst::ParamID id) override { return record (Kind::gestureBegin, id, 0.0); }
    Steinberg::tresult PLUGIN_API performEdit (Steinberg::Vst::ParamID id, Steinberg::Vst::ParamValue value) override { return record (Kind::value, id, value); }
    Steinberg::tresult PLUGIN_API endEdit (Steinberg::Vst::ParamID id) override { return record (Kind::gestureEnd, id, 0.0); }
    Steinberg::tresult PLUGIN_API restartComponent (Steinberg::int32) override { return Steinberg::kResultOk; }

    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID wanted, void** object) override
    {
        if (std::memcmp (wanted, Steinberg::Vst::IComponentHandler_iid, sizeof (Steinberg::TUID)) != 0
            && std::memcmp (wanted, Steinberg::FUnknown_iid, sizeof (Steinberg::TUID)) != 0)
        {
            *object = nullptr;
            return Steinberg::kNoInterface;
        }

        addRef();
        *object = this;
        return Steinberg::kResultOk;
    }

    Steinberg::uint32 PLUGIN_API addRef() override { return static_cast<Steinberg::uint32> (++references); }
    Steinberg::uint32 PLUGIN_API release() override { return static_cast<Steinberg::uint32> (--references); }

    std::vector<Edit> take()
    {
        const std::lock_guard<std::mutex> guard (lock);
        return std::exchange (edits, {});
    }

    int references = 0;

private:
    Steinberg::tresult record (Kind kind, Steinberg::Vst::ParamID id, double value)
    {
        const std::lock_guard<std::mutex> guard (lock);
        edits.push_back ({ kind, id, value, std::this_thread::get_id() });
        return Steinberg::kResultOk;
    }

    std::mutex lock;
    std::vector<Edit> edits;
};

JUCE_END_IGNORE_WARNINGS_GCC_LIKE

class HostHandOverTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
        plugin.reset();
        ASSERT_EQ (CController::getInstanceWithoutCreating(), nullptr);
    }

    /** An instance as the given format's wrapper makes it, the controller's
        timer stopped so that the test ticks it. */
    CPlugin& makePlugin (juce::AudioProcessor::WrapperType format)
    {
        plugin.reset();
        juce::AudioProcessor::setTypeOfNextNewPlugin (format);
        plugin = std::make_unique<CPlugin>();
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
        CController::getInstance()->stopTimer();
        EXPECT_TRUE (forgetAllCodes (*plugin));
        return *plugin;
    }

    std::unique_ptr<CPlugin> plugin;
};
} // namespace

// The message thread may hold the snapshot number's gesture lock while it
// tells the host of a change; a note-on on the audio thread must not wait.
TEST_F (HostHandOverTest, ANoteOnDoesNotWaitForTheSnapshotNumbersGestureLock)
{
    auto& instance = makePlugin (juce::AudioProcessor::wrapperType_Undefined);
    auto& gestureLock = instance.getFloatParameter (P::snapshotNumber)->getGesture().getLock();

    std::promise<void> held, release;
    std::thread messageThread ([&] {
        const std::lock_guard<std::recursive_mutex> guard (gestureLock);
        held.set_value();
        release.get_future().wait_for (std::chrono::seconds (5));
    });
    held.get_future().wait();

    auto midi = noteOn (42);
    auto block = std::async (std::launch::async, [&] { runBlockOnAudioThread (instance, midi); });
    const auto returned = block.wait_for (std::chrono::seconds (2)) == std::future_status::ready;
    release.set_value();
    messageThread.join();
    block.wait();

    EXPECT_TRUE (returned) << "the audio thread waited for the message thread's lock";
    EXPECT_FLOAT_EQ (instance.getParameterValue (P::snapshotNumber), 42.0f);
    EXPECT_TRUE (waitUntil ([&] { return instance.peekChange (ConsumerSlot::controller, C::snapshotNumber); }))
        << "the renderer hears of the recall";
}

// Where the message thread is the host's, a recall reaches the host there,
// within a gesture that the ticks close, and never from the audio thread.
TEST_F (HostHandOverTest, AMidiRecallReachesTheHostOnTheMessageThreadWithinAGesture)
{
    for (const auto format : { juce::AudioProcessor::wrapperType_Undefined, juce::AudioProcessor::wrapperType_VST3 })
    {
        SCOPED_TRACE (juce::AudioProcessor::getWrapperTypeDescription (format));
        auto& instance = makePlugin (format);
        HostCallRecorder host (instance);

        auto midi = noteOn (7);
        runBlockOnAudioThread (instance, midi);
        EXPECT_TRUE (host.take().empty()) << "nothing from the audio thread";

        instance.tickGestures();
        const auto told = host.take();
        EXPECT_EQ (count (told, Kind::gestureBegin, P::snapshotNumber), 1);
        ASSERT_EQ (count (told, Kind::value, P::snapshotNumber), 1);
        EXPECT_TRUE (allOn (told, std::this_thread::get_id()));

        for (int tick = 0; tick < ParameterGesture::idleTicksToClose; ++tick)
            instance.tickGestures();

        EXPECT_EQ (count (host.take(), Kind::gestureEnd, P::snapshotNumber), 1);
        ASSERT_TRUE (allPostsDelivered (instance));
        EXPECT_TRUE (instance.takeChange (ConsumerSlot::controller, C::snapshotNumber)) << "posted once, as the host's";
        EXPECT_FALSE (instance.peekChange (ConsumerSlot::editorSecondary, C::snapshotNumber));
    }
}

// A VST3 host may be told only on its own threads. Where the message thread is
// the host's, a renderer report and an editor change reach it at once, within
// gestures; where the plug-in runs a message thread of its own, they reach it
// from the audio thread, as output parameter changes without gestures. The
// values are set at once either way, and the echo rules hold.
TEST_F (HostHandOverTest, AVst3HostHearsOfChangesOnlyOnItsOwnThreads)
{
    struct Case
    {
        const char* messageThread;
        bool pluginsOwn;
    };
    const Case cases[] { { "the host's", false }, { "the plug-in's own", true } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.messageThread);
        auto& instance = makePlugin (juce::AudioProcessor::wrapperType_VST3);
        HostCallRecorder host (instance);
        std::thread::id messageThread;

        const auto changeAndTick = [&] {
            messageThread = std::this_thread::get_id();
            instance.setParameterValue (ChangeSource::link, P::x, 0.25f);
            instance.setParameterValue (ChangeSource::editor, P::width, 1.5f);
            instance.getFloatParameter (P::curvePosition)->beginUserGesture();
            instance.setParameterValue (ChangeSource::editor, P::curvePosition, 0.75f);
            instance.getFloatParameter (P::curvePosition)->endUserGesture();

            for (int tick = 0; tick <= ParameterGesture::idleTicksToClose; ++tick)
                instance.tickGestures();
        };

        if (c.pluginsOwn)
            onThePluginsOwnMessageThread (changeAndTick);
        else
            changeAndTick();

        EXPECT_FLOAT_EQ (instance.getParameterValue (P::x), 0.25f) << "set at once";
        EXPECT_FLOAT_EQ (instance.getParameterValue (P::width), 1.5f);
        const auto toldOnMessageThread = host.take();

        juce::MidiBuffer noMidi;
        const auto audioThread = runBlockOnAudioThread (instance, noMidi);
        const auto toldOnAudioThread = host.take();

        const auto& carrying = c.pluginsOwn ? toldOnAudioThread : toldOnMessageThread;
        const auto& silent = c.pluginsOwn ? toldOnMessageThread : toldOnAudioThread;
        EXPECT_TRUE (silent.empty());
        EXPECT_TRUE (allOn (carrying, c.pluginsOwn ? audioThread : messageThread));

        for (const auto index : { P::x, P::width, P::curvePosition })
        {
            EXPECT_GE (count (carrying, Kind::value, index), 1) << index;
            EXPECT_EQ (count (carrying, Kind::gestureBegin, index), c.pluginsOwn ? 0 : 1) << index;
            EXPECT_EQ (count (carrying, Kind::gestureEnd, index), c.pluginsOwn ? 0 : 1) << index;
        }

        // The hand-over is no new change: what came from the renderer still
        // goes back to it neither then nor later.
        ASSERT_TRUE (allPostsDelivered (instance));
        EXPECT_TRUE (instance.peekChange (ConsumerSlot::editorSecondary, C::position1));
        EXPECT_FALSE (instance.peekChange (ConsumerSlot::controller, C::position1)) << "a report is not sent back";
        EXPECT_TRUE (instance.peekChange (ConsumerSlot::controller, C::width)) << "the editor's change is sent";
    }
}

// The host hears the latest value of a parameter that changed many times
// before its turn, once.
TEST_F (HostHandOverTest, TheAudioThreadTellsTheHostTheLatestValueOnce)
{
    auto& instance = makePlugin (juce::AudioProcessor::wrapperType_VST3);
    HostCallRecorder host (instance);

    onThePluginsOwnMessageThread ([&] {
        for (int step = 1; step <= 20; ++step)
            instance.setParameterValue (ChangeSource::link, P::z, 0.04f * static_cast<float> (step));

        instance.tickGestures();
    });

    juce::MidiBuffer noMidi;
    runBlockOnAudioThread (instance, noMidi);
    const auto told = host.take();
    ASSERT_EQ (count (told, Kind::value, P::z), 1);
    EXPECT_FLOAT_EQ (told.front().value, 0.8f);

    runBlockOnAudioThread (instance, noMidi);
    EXPECT_TRUE (host.take().empty()) << "told once";
}

// A JUCE host takes an output parameter change only into the edit controller,
// on its UI thread. What the audio thread told is told there once more,
// through the host's component handler, within a gesture of its own while
// the change's timed gesture is open; on no other thread, and once.
TEST_F (HostHandOverTest, WhatTheAudioThreadToldIsToldAgainAsAnEditOnTheHostsThreadOnly)
{
    struct Case
    {
        const char* when;
        int ticks;
        bool withinGesture;
    };
    const Case cases[] {
        { "while the timed gesture is open", 1, true },
        { "after it closed", ParameterGesture::idleTicksToClose + 1, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.when);
        RecordingComponentHandler handler;
        {
            auto& instance = makePlugin (juce::AudioProcessor::wrapperType_VST3);
            // This thread, which gives the handler, is the host's UI thread.
            instance.setIComponentHandler (&handler);

            onThePluginsOwnMessageThread ([&] {
                instance.setParameterValue (ChangeSource::link, P::y, 0.125f);
                instance.tickGestures();
            });

            juce::MidiBuffer noMidi;
            runBlockOnAudioThread (instance, noMidi);
            onThePluginsOwnMessageThread ([&] {
                for (int tick = 1; tick < c.ticks; ++tick)
                    instance.tickGestures();
            });
            EXPECT_TRUE (handler.take().empty()) << "nothing yet: no call of the host's";

            std::thread another ([] { HostThreadCalls::hostCallsHere(); });
            another.join();
            EXPECT_TRUE (handler.take().empty()) << "nothing on a thread that is not the host's";

            HostThreadCalls::hostCallsHere();
            const auto edits = handler.take();
            const auto id = HostComponentHandler::vst3IdOf (*instance.getParameters()[P::y]);
            ASSERT_EQ (edits.size(), c.withinGesture ? 3u : 1u);
            EXPECT_EQ (edits[c.withinGesture ? 1 : 0].kind, Kind::value);

            for (const auto& edit : edits)
            {
                EXPECT_EQ (edit.id, id);
                EXPECT_EQ (edit.thread, std::this_thread::get_id());
            }

            EXPECT_NEAR (edits[c.withinGesture ? 1 : 0].value, 0.125, 1.0e-6);

            if (c.withinGesture)
            {
                EXPECT_EQ (edits.front().kind, Kind::gestureBegin);
                EXPECT_EQ (edits.back().kind, Kind::gestureEnd);
            }

            HostThreadCalls::hostCallsHere();
            EXPECT_TRUE (handler.take().empty()) << "told once";
            plugin.reset();
        }
        EXPECT_EQ (handler.references, 0) << "the instance let the host's handler go";
    }
}
