// What a JUCE host sees of the renderer's moves while no editor of the
// plug-in is open: JUCE's VST3 hosting takes a plug-in's output parameter
// changes only into its edit controller, on the host's message thread, and
// hears a value of its own only from the component handler.

#include "Vst3Loader.h"

#include "HostCallRecorder.h"
#include "RendererPeer.h"
#include "WaitUntil.h"

#include "link/AdmStateExtension.h"
#include "core/StateRecord.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace cmachine;
using namespace cmachine::testing;

namespace
{
constexpr int admTargetPort = 4001;
constexpr int admListenPort = 4002;

/** Object 1 at the renderer on this computer, with ADM-OSC on to a peer here. */
juce::MemoryBlock sessionWithAdmOn()
{
    StateRecord record;
    record.versionWord = 65536;
    record.rendererAddress = "127.0.0.1";
    record.objectNumber = 1;
    record.oscSwitch = 1;
    record.layerNumber = 1;

    AdmSettings adm;
    adm.enabled = true;
    adm.targetAddress = "127.0.0.1";
    adm.targetPort = admTargetPort;
    adm.listenPort = admListenPort;

    juce::MemoryBlock component;
    record.appendTo (component);
    AdmStateExtension::appendTo (component, adm);
    return hostStateOf (component);
}

/** The host's audio thread: blocks of 256 samples at 48 kHz, as an audio
    device asks for them, for as long as it lives (and at most a minute). */
class AudioBlocks
{
public:
    explicit AudioBlocks (juce::AudioPluginInstance& plugin)
        : thread ([this, &plugin] { run (plugin); })
    {
    }

    ~AudioBlocks()
    {
        stop.store (true);
        thread.join();
    }

    int count() const noexcept { return blocks.load(); }

    AudioBlocks (const AudioBlocks&) = delete;
    AudioBlocks& operator= (const AudioBlocks&) = delete;

private:
    void run (juce::AudioPluginInstance& plugin)
    {
        juce::AudioBuffer<float> audio (2, 256);
        juce::MidiBuffer midi;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes (1);

        while (! stop.load() && std::chrono::steady_clock::now() < deadline)
        {
            audio.clear();
            plugin.processBlock (audio, midi);
            ++blocks;
            std::this_thread::sleep_for (std::chrono::microseconds (5333));
        }
    }

    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 };
    std::thread thread;
};

struct Move
{
    const char* what;
    bool fromAdm;
    juce::String path;
    std::vector<SentArgument> arguments;
    int index;
    float normalised; ///< what the host's parameter must read
};

const Move moves[] {
    // clang-format off
    { "the renderer's position",     false, "/cm/plugin/obj/pos/xyz/1", { { 'f', 0.1f }, { 'f', 0.5f }, { 'f', 0.5f } }, 0,  0.1f },
    { "the renderer's master level", false, "/cm/plugin/master/level",  { { 'f', 0.0f } },                               17, 84.0f / 96.0f },
    { "an ADM-OSC position",         true,  "/adm/obj/1/x",             { { 'f', 0.5f } },                               0,  0.75f },
    // clang-format on
};

class ClosedEditor : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (renderer.isReady());
        ASSERT_TRUE (admPeer.isReady());
        ASSERT_NE (plugin, nullptr);
        const auto session = sessionWithAdmOn();
        plugin->setStateInformation (session.getData(), static_cast<int> (session.getSize()));
        plugin->prepareToPlay (48000.0, 256);
        // A restore is the host's own doing: no gesture.
        waitUntil ([] { return false; }, std::chrono::milliseconds (100));
        for (const auto& call : host.take())
            EXPECT_EQ (call.kind, HostCallRecorder::Kind::value) << "a gesture in the restore, parameter " << call.index;

        letThePeersHearTheRestoredObject();
    }

    /** What the restored object sends both peers as its link starts (every
        value: ADM-OSC's target must hear of every object) is heard before a
        test looks at what goes back, however slow the build or busy the
        machine: once ADM-OSC's target has heard of it, until neither peer
        has heard anything for 300 ms. */
    void letThePeersHearTheRestoredObject()
    {
        const auto heardSomething = [this] {
            const auto byRenderer = renderer.collectSentSoFar();
            const auto byTarget = admPeer.collectSentSoFar();
            return ! byRenderer.empty() || ! byTarget.empty();
        };
        const auto targetHeard = [this] { return ! admPeer.collectSentSoFar().empty(); };
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds (5);

        EXPECT_TRUE (waitUntil (targetHeard, std::chrono::seconds (5))) << "ADM-OSC's target never heard of the object";

        while (waitUntil (heardSomething, std::chrono::milliseconds (300)) && std::chrono::steady_clock::now() < giveUp)
        {
        }
    }

    void TearDown() override
    {
        if (plugin != nullptr)
            plugin->releaseResources();
    }

    bool send (const Move& move) { return (move.fromAdm ? admPeer : renderer).send (move.path, move.arguments); }

    float hostValue (int index) const
    {
        const auto* parameter = plugin->getParameters()[index];
        return parameter != nullptr ? parameter->getValue() : -1.0f;
    }

    bool hostReads (const Move& move, std::chrono::milliseconds limit)
    {
        return waitUntil ([&] { return std::abs (hostValue (move.index) - move.normalised) < 1.0e-4f; }, limit);
    }

    /** No call of the plug-in's reached the host on any thread but this one,
        the host's message thread; returns what reached it. */
    std::vector<HostCallRecorder::Call> callsOnTheHostsThreadOnly()
    {
        auto calls = host.take();

        for (const auto& call : calls)
            EXPECT_EQ (call.thread, hostThread) << "a call of the host's on another thread, parameter " << call.index;

        return calls;
    }

    RendererPeer renderer;
    RendererPeer admPeer { admTargetPort, admListenPort };
    std::unique_ptr<juce::AudioPluginInstance> plugin = loadBuiltVst3();
    HostCallRecorder host { *plugin };
    const std::thread::id hostThread = std::this_thread::get_id();
};
} // namespace

// Two ticks of the link: one to apply the report, one more for the audio
// thread's block and the host's own timer, with the rest of the allowance for
// a busy machine.
TEST_F (ClosedEditor, TheRenderersAndAdmOscMovesReachTheHostsParameterWhileAudioRuns)
{
    const AudioBlocks audio (*plugin);

    for (const auto& move : moves)
    {
        SCOPED_TRACE (move.what);
        host.take();
        const auto sent = std::chrono::steady_clock::now();
        ASSERT_TRUE (send (move));
        const auto reached = hostReads (move, std::chrono::seconds (2));
        EXPECT_TRUE (reached) << "the host reads " << hostValue (move.index);

        if (reached)
            std::cout << move.what << " reached the host's parameter after "
                      << std::chrono::duration_cast<std::chrono::milliseconds> (std::chrono::steady_clock::now() - sent).count() << " ms\n";

        // Within a gesture, whose end the host hears with it: no later call
        // of the host's may come to carry the end.
        const auto calls = callsOnTheHostsThreadOnly();
        const auto count = [&] (HostCallRecorder::Kind kind) {
            return std::count_if (calls.begin(), calls.end(), [&] (const auto& call) { return call.kind == kind && call.index == move.index; });
        };
        EXPECT_GE (count (HostCallRecorder::Kind::gestureBegin), 1);
        EXPECT_EQ (count (HostCallRecorder::Kind::gestureBegin), count (HostCallRecorder::Kind::gestureEnd));

        // The host takes the edit as its own and hands it back to the
        // plug-in with the next blocks; it is no change of the host's, and
        // neither the renderer nor ADM-OSC hears of it again.
        waitUntil ([] { return false; }, std::chrono::milliseconds (200));
        for (auto* peer : { &renderer, &admPeer })
            for (const auto& message : peer->collectSentSoFar())
                EXPECT_FALSE (message.path.startsWith ("/cm/plugin/obj/pos/") || message.path.startsWith ("/cm/plugin/master/level")
                              || message.path.startsWith ("/adm/obj/1/"))
                    << "sent back: " << message.path;
    }
}

// A track whose "osc on" is off hears nothing of the renderer, and so the host
// hears nothing of it either.
TEST_F (ClosedEditor, ATrackWithOscOffTellsTheHostNothingOfTheRenderer)
{
    const AudioBlocks audio (*plugin);
    auto& oscOn = *plugin->getParameters()[12];
    oscOn.setValueNotifyingHost (0.0f);
    waitUntil ([] { return false; }, std::chrono::milliseconds (200));
    host.take();

    ASSERT_TRUE (send (moves[0]));
    waitUntil ([] { return false; }, std::chrono::milliseconds (300));
    EXPECT_FLOAT_EQ (hostValue (moves[0].index), 0.5f);
    EXPECT_TRUE (callsOnTheHostsThreadOnly().empty());
}

// Without audio blocks a JUCE host calls the plug-in nowhere: the moves wait,
// the latest of each kind, and reach the host with the first block.
TEST_F (ClosedEditor, WithoutAudioTheMovesWaitForTheFirstBlockAndTheLatestOneArrives)
{
    const Move earlier { "an earlier position", false, "/cm/plugin/obj/pos/xyz/1", { { 'f', 0.3f }, { 'f', 0.5f }, { 'f', 0.5f } }, 0, 0.3f };
    const auto& latest = moves[0];
    ASSERT_TRUE (send (earlier));
    ASSERT_TRUE (send (latest));

    const auto before = hostValue (latest.index);
    waitUntil ([] { return false; }, std::chrono::milliseconds (300));
    EXPECT_FLOAT_EQ (hostValue (latest.index), before) << "six ticks without a block";
    EXPECT_TRUE (callsOnTheHostsThreadOnly().empty());

    const AudioBlocks audio (*plugin);
    EXPECT_TRUE (hostReads (latest, std::chrono::seconds (2))) << "the host reads " << hostValue (latest.index);
    callsOnTheHostsThreadOnly();
}
