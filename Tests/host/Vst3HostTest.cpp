// Loads the built VST3 through JUCE's own VST3 hosting, as a DAW would, and
// checks what a host sees of the plug-in.

#include "Vst3Loader.h"

#include "RendererPeer.h"
#include "UdpPortHolder.h"
#include "WaitUntil.h"

#include "core/StateRecord.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <thread>

#if JUCE_WINDOWS
#include <dxgi.h>
#endif

using namespace cmachine::testing;

namespace
{
struct HostParameter
{
    const char* name;
    const char* textAtStart;
    const char* textAtEnd;
    float defaultNormalised;
    int steps; ///< 0: continuous, as a host sees it
    juce::StringArray choices;
};

// What a host must see, in index order.
const HostParameter expectedParameters[] {
    // clang-format off
    { "x",                "0.000",  "1.000",   0.5f,                   0, {} },
    { "y",                "0.000",  "1.000",   0.5f,                   0, {} },
    { "z",                "0.000",  "1.000",   0.5f,                   0, {} },
    { "object number",    "1",      "128",     0.0f,                   0, {} },
    { "layer num",        "1",      "12",      0.0f,                   0, {} },
    { "layer level",      "-84.00", "12.00",   84.0f / 96.0f,          0, {} },
    { "layer on",         "0",      "1",       1.0f,                   0, {} },
    { "width",            "0.000",  "2.000",   0.5f,                   0, {} },
    { "render mode",      "min delay", "no delay", 0.0f,               3, { "min delay", "full delay", "no delay" } },
    { "reverb level",     "-84.00", "12.00",   0.0f,                   0, {} },
    { "reverb on",        "0",      "1",       1.0f,                   0, {} },
    { "curve pos",        "0.000",  "1.000",   0.0f,                   0, {} },
    { "osc on",           "0",      "1",       1.0f,                   0, {} },
    { "space",            "none",   "space 4", 0.0f,                   5, { "none", "space 1", "space 2", "space 3", "space 4" } },
    { "pair on",          "0",      "1",       0.0f,                   0, {} },
    { "spread",           "0.000",  "2.000",   0.5f,                   0, {} },
    { "coordinate",       "cartesian", "spherical", 0.0f,              2, { "cartesian", "spherical" } },
    { "master level",     "-84.00", "12.00",   0.0f,                   0, {} },
    { "master on",        "0",      "1",       0.0f,                   0, {} },
    { "snapshot rewrite", "0",      "1",       0.0f,                   0, {} },
    { "snapshot number",  "1.0",    "1024.0",  0.0f,                   0, {} },
    { "x2",               "0.000",  "1.000",   0.5f,                   0, {} },
    { "y2",               "0.000",  "1.000",   0.5f,                   0, {} },
    { "z2",               "0.000",  "1.000",   0.5f,                   0, {} },
    // clang-format on
};

bool portCanBeBound (int port)
{
    return UdpPortHolder (port).isHeld();
}

juce::AudioProcessorParameter& parameter (juce::AudioPluginInstance& plugin, int index)
{
    auto* found = plugin.getParameters()[index];

    if (found == nullptr)
        throw std::out_of_range ("the host sees no parameter at this index");

    return *found;
}

/** The next message the renderer receives, while the host's message loop
    runs as a DAW's does: on Windows the plug-in's timers, which run its link,
    come through the host's message thread. */
std::optional<ReceivedMessage> nextMessageWhileHostRuns (RendererPeer& renderer, std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;

    while (std::chrono::steady_clock::now() < deadline)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);

        if (auto message = renderer.nextMessage (std::chrono::milliseconds (5)))
            return message;
    }

    return std::nullopt;
}

std::optional<ReceivedMessage> nextMessageToWhileHostRuns (RendererPeer& renderer, const juce::String& path,
                                                           std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;

    while (std::chrono::steady_clock::now() < deadline)
        if (auto message = nextMessageWhileHostRuns (renderer, std::chrono::milliseconds (5)); message && message->path == path)
            return message;

    return std::nullopt;
}

float objectNumberOf (juce::AudioPluginInstance& plugin)
{
    return juce::jmap (parameter (plugin, 3).getValue(), 1.0f, 128.0f);
}

juce::MemoryBlock stateOf (juce::AudioPluginInstance& plugin)
{
    juce::MemoryBlock state;
    plugin.getStateInformation (state);
    return state;
}

/** Fills the buffer with noise and a few values whose bits a careless copy
    would change: both zeros, the smallest denormal, the extremes. */
void fillWithTestSignal (juce::AudioBuffer<float>& buffer, std::mt19937& random)
{
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
    const float special[] { -0.0f, 0.0f, std::numeric_limits<float>::denorm_min(),
                            std::numeric_limits<float>::max(), std::numeric_limits<float>::lowest() };

    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        for (int sample = 0; sample < buffer.getNumSamples(); ++sample)
            buffer.setSample (channel, sample, noise (random));

    for (std::size_t index = 0; index < std::size (special); ++index)
        buffer.setSample (static_cast<int> (index) % buffer.getNumChannels(),
                          static_cast<int> (index * 7) % buffer.getNumSamples(), special[index]);
}

bool sameBits (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
        return false;

    for (int channel = 0; channel < a.getNumChannels(); ++channel)
        if (std::memcmp (a.getReadPointer (channel), b.getReadPointer (channel),
                         static_cast<std::size_t> (a.getNumSamples()) * sizeof (float))
            != 0)
            return false;

    return true;
}

#if JUCE_WINDOWS
/** Whether the system hands out DXGI, which JUCE's Windows code asks for the
    display adapters whenever it makes a window, and uses without looking
    whether it answered. Windows always does; Wine only with a display to draw
    on, not with its null graphics driver. */
bool displayAdaptersCanBeListed()
{
    IDXGIFactory* factory = nullptr;

    if (FAILED (CreateDXGIFactory (__uuidof(IDXGIFactory), reinterpret_cast<void**> (&factory))))
        return false;

    factory->Release();
    return true;
}
#endif
} // namespace

TEST (Vst3Host, SeesTheObjectsTwentyFourParametersAndNothingElse)
{
    auto plugin = loadBuiltVst3();
    ASSERT_NE (plugin, nullptr);

    EXPECT_EQ (plugin->getName(), "Corvanth-Ruvirev-v2");
    // The object's 24, then the host's own bypass switch that JUCE's wrapper
    // adds for every VST3; no MIDI controller stand-ins.
    ASSERT_EQ (plugin->getParameters().size(), 25);
    ASSERT_NE (plugin->getBypassParameter(), nullptr);
    EXPECT_EQ (plugin->getBypassParameter(), plugin->getParameters()[24]);

    for (int index = 0; index < 24; ++index)
    {
        const auto& expected = expectedParameters[index];
        auto& seen = parameter (*plugin, index);

        EXPECT_EQ (seen.getName (64), expected.name) << index;
        EXPECT_EQ (seen.getText (0.0f, 64), expected.textAtStart) << expected.name;
        EXPECT_EQ (seen.getText (1.0f, 64), expected.textAtEnd) << expected.name;
        EXPECT_NEAR (seen.getDefaultValue(), expected.defaultNormalised, 1.0e-6f) << expected.name;
        EXPECT_TRUE (seen.isAutomatable()) << expected.name;

        if (expected.steps == 0)
        {
            EXPECT_FALSE (seen.isDiscrete()) << expected.name;
            continue;
        }

        EXPECT_EQ (seen.getNumSteps(), expected.steps) << expected.name;
        for (int choice = 0; choice < expected.steps; ++choice)
            EXPECT_EQ (seen.getText (static_cast<float> (choice) / static_cast<float> (expected.steps - 1), 64),
                       expected.choices[choice])
                << expected.name;
    }
}

TEST (Vst3Host, LoadsThePluginFromTheBundleUnderTest)
{
    // When the package check names an installed bundle, every test here must
    // exercise that copy and not the build's own.
    auto plugin = loadBuiltVst3();
    ASSERT_NE (plugin, nullptr);
    const juce::File loadedFrom (plugin->getPluginDescription().fileOrIdentifier);
#if JUCE_WINDOWS
    EXPECT_EQ (loadedFrom, builtVst3Module());
#else
    EXPECT_EQ (loadedFrom, vst3BundleUnderTest());
#endif
    EXPECT_TRUE (builtVst3Module().existsAsFile()) << builtVst3Module().getFullPathName();
}

#if JUCE_WINDOWS
// Windows shows the module's version resource in the file's properties. Its
// numeric fields hold 16 bits each: the date part keeps its low ones.
TEST (Vst3Host, TheModuleCarriesItsVersionResource)
{
    EXPECT_EQ (builtVst3Module().getVersion(), "2.0.1.46131");
}
#endif

TEST (Vst3Host, AcceptsEqualInputAndOutputLayoutsOnly)
{
    auto plugin = loadBuiltVst3();
    ASSERT_NE (plugin, nullptr);
    using Set = juce::AudioChannelSet;

    struct Case
    {
        Set in, out;
        bool accepted;
    };
    const Case cases[] {
        // clang-format off
        { Set::stereo(), Set::stereo(), true },
        { Set::create7point1(), Set::create7point1(), true },
        { Set::mono(), Set::stereo(), false },
        // clang-format on
    };

    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.in);
        layout.outputBuses.add (c.out);
        EXPECT_EQ (plugin->checkBusesLayoutSupported (layout), c.accepted)
            << c.in.getDescription() << " -> " << c.out.getDescription();
    }
}

TEST (Vst3Host, PassesAudioBitExactAndANoteOnRecallsASnapshot)
{
    RendererPeer renderer;
    ASSERT_TRUE (renderer.isReady());

    auto plugin = loadBuiltVst3();
    ASSERT_NE (plugin, nullptr);
    plugin->prepareToPlay (48000.0, 256);

    juce::AudioBuffer<float> audio (2, 256);
    juce::Random random (42);
    for (int channel = 0; channel < 2; ++channel)
        for (int sample = 0; sample < 256; ++sample)
            audio.setSample (channel, sample, random.nextFloat() * 2.0f - 1.0f);
    const juce::AudioBuffer<float> before (audio);

    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 7, 90), 10);
    midi.addEvent (juce::MidiMessage::noteOn (3, 60, static_cast<juce::uint8> (100)), 20);
    plugin->processBlock (audio, midi);

    for (int channel = 0; channel < 2; ++channel)
        EXPECT_EQ (std::memcmp (audio.getReadPointer (channel), before.getReadPointer (channel), 256 * sizeof (float)), 0);

    // JUCE's VST3 hosting hands the plug-in's own parameter changes to its edit
    // controller, not to the host-side value, so the recall is observed where
    // it ends up: the snapshot number the plug-in reports to the renderer.
    const auto recall = nextMessageToWhileHostRuns (renderer, "/cm/plugin/snapshot/num", std::chrono::seconds (3));
    ASSERT_TRUE (recall.has_value());
    EXPECT_NEAR (static_cast<double> (recall->arguments[0]), 60.0, 1.0e-6);

    plugin->releaseResources();
}

TEST (Vst3Host, ThreeInstancesInOneProcessShareOneLinkAndLeaveNothingBehind)
{
    ASSERT_TRUE (portCanBeBound (5342)) << "nothing of ours before loading";

    RendererPeer renderer;
    ASSERT_TRUE (renderer.isReady());

    {
        std::vector<std::unique_ptr<juce::AudioPluginInstance>> plugins;

        for (int i = 0; i < 3; ++i)
        {
            plugins.push_back (loadBuiltVst3());
            ASSERT_NE (plugins.back(), nullptr);
        }

        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR (objectNumberOf (*plugins[static_cast<std::size_t> (i)]), static_cast<float> (i + 1), 1.0e-3f);

        EXPECT_FALSE (portCanBeBound (5342)) << "the shared link listens for the renderer";

        // Each instance reports its own position; the plug-in's own message
        // thread runs the link's timer.
        for (int i = 0; i < 3; ++i)
            parameter (*plugins[static_cast<std::size_t> (i)], 0).setValueNotifyingHost (0.1f * static_cast<float> (i + 1));

        std::map<juce::String, float> positions;
        const auto deadline = juce::Time::getMillisecondCounter() + 5000;

        while (positions.size() < 3 && juce::Time::getMillisecondCounter() < deadline)
            if (const auto message = nextMessageWhileHostRuns (renderer, std::chrono::milliseconds (200)))
                if (message->path.startsWith ("/cm/plugin/obj/pos/xyz/") && ! message->arguments.isEmpty())
                    positions[message->path] = static_cast<float> (message->arguments[0]);

        ASSERT_EQ (positions.size(), 3u);
        EXPECT_NEAR (positions["/cm/plugin/obj/pos/xyz/1"], 0.1f, 1.0e-3f);
        EXPECT_NEAR (positions["/cm/plugin/obj/pos/xyz/2"], 0.2f, 1.0e-3f);
        EXPECT_NEAR (positions["/cm/plugin/obj/pos/xyz/3"], 0.3f, 1.0e-3f);
    }

    EXPECT_TRUE (portCanBeBound (5342)) << "the last instance took the link with it";
}

TEST (Vst3Host, AStateSavedHereSetsTheRendererAddressInAFreshProcess)
{
    juce::MemoryBlock state;

    {
        auto plugin = loadBuiltVst3();
        ASSERT_NE (plugin, nullptr);

        // A session restored with the renderer at 10.0.0.2, saved again.
        const auto session = makeStateRecord ("10.0.0.2", 5);
        plugin->setStateInformation (session.getData(), static_cast<int> (session.getSize()));
        EXPECT_NEAR (objectNumberOf (*plugin), 5.0f, 1.0e-3f);
        plugin->getStateInformation (state);
    }

    const auto restored = restoreInFreshProcess (state);
    ASSERT_TRUE (restored.has_value()) << "the probe process failed";
    EXPECT_EQ (*restored, "10.0.0.2") << "the fresh process took the renderer address from the state";
}

TEST (Vst3Host, GivesBackTheSameStateBytesItWasGiven)
{
    // What a host does when it saves a project, reloads it and saves it again:
    // the second save must not differ from the first, whatever was saved.
    struct Case
    {
        const char* situation;
        std::function<void (juce::AudioPluginInstance&)> prepare;
        int layerNumber;
        int coordinateIndex;
    };

    const Case cases[] {
        // clang-format off
        { "as loaded", [] (juce::AudioPluginInstance&) {}, 1, 0 },
        { "after the host moved parameters",
          [] (juce::AudioPluginInstance& plugin)
          {
              parameter (plugin, 0).setValueNotifyingHost (0.25f);
              parameter (plugin, 4).setValueNotifyingHost (2.0f / 11.0f);     // layer 3 of 1 to 12
              parameter (plugin, 16).setValueNotifyingHost (1.0f);            // spherical
              juce::AudioBuffer<float> audio (2, 64);
              juce::MidiBuffer midi;
              plugin.processBlock (audio, midi);                              // the processor takes them here
          },
          3, 1 },
        { "after a session with the renderer at 10.0.0.2 and object 5",
          [] (juce::AudioPluginInstance& plugin)
          {
              const auto session = makeStateRecord ("10.0.0.2", 5);
              plugin.setStateInformation (session.getData(), static_cast<int> (session.getSize()));
          },
          1, 0 },
        // clang-format on
    };

    for (const auto& c : cases)
    {
        auto plugin = loadBuiltVst3();
        ASSERT_NE (plugin, nullptr);
        plugin->prepareToPlay (48000.0, 64);
        c.prepare (*plugin);

        const auto saved = stateOf (*plugin);
        const auto component = componentStateOf (saved);
        ASSERT_TRUE (component.has_value()) << c.situation;
        const auto record = cmachine::StateRecord::read (component->getData(), component->getSize());
        EXPECT_EQ (record.layerNumber, c.layerNumber) << c.situation;
        EXPECT_EQ (record.coordinateIndex, c.coordinateIndex) << c.situation;

        plugin->setStateInformation (saved.getData(), static_cast<int> (saved.getSize()));
        EXPECT_EQ (stateOf (*plugin), saved) << c.situation;
        plugin->releaseResources();
    }
}

TEST (Vst3Host, OpensAndClosesItsEditorWhileTheAudioThreadProcesses)
{
#if JUCE_WINDOWS
    if (! displayAdaptersCanBeListed())
        GTEST_SKIP() << "JUCE cannot make a window without DXGI, which Wine gives only with a display, not with its "
                        "null graphics driver; Tools/build-windows.sh runs the host tests on one";
#endif

    auto plugin = loadBuiltVst3();
    ASSERT_NE (plugin, nullptr);
    constexpr int blockSize = 128;
    plugin->prepareToPlay (48000.0, blockSize);

    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 };
    std::atomic<int> changedBlocks { 0 };

    // The host's audio thread, flat out so that the editors open and close
    // among as many blocks as can be. Bounded in count and time like every load
    // here, with room for editors that take seconds to open (under Wine).
    std::thread audio ([&] {
        std::mt19937 random (7);
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::AudioBuffer<float> expected (2, blockSize);
        juce::MidiBuffer midi;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (30);

        while (! stop.load() && blocks.load() < 2'000'000 && std::chrono::steady_clock::now() < deadline)
        {
            fillWithTestSignal (buffer, random);
            expected.makeCopyOf (buffer);
            midi.clear();
            midi.addEvent (juce::MidiMessage::noteOn (1, static_cast<int> (random() % 128), static_cast<juce::uint8> (90)), 5);
            plugin->processBlock (buffer, midi);

            if (! sameBits (buffer, expected))
                ++changedBlocks;

            ++blocks;
        }
    });

    for (int opening = 0; opening < 3; ++opening)
    {
        const auto before = blocks.load();
        std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr) << "opening " << opening;
        EXPECT_GT (editor->getWidth(), 0);
        // The editor stays open for a while of audio before the host closes it.
        EXPECT_TRUE (waitUntil ([&] { return blocks.load() > before + 50; }, std::chrono::seconds (10)))
            << "the audio thread stalled while the editor opened";
        editor.reset();
    }

    stop.store (true);
    audio.join();
    EXPECT_EQ (changedBlocks.load(), 0) << "blocks whose audio did not pass bit for bit";
    plugin->releaseResources();
}

TEST (Vst3Host, PassesAudioBitExactAtEveryRateAndBlockSizeUnderSampleAccurateAutomation)
{
    // A host that splits its blocks at automation points: every host block is
    // cut into sub-blocks of 1 to 48 samples, with a parameter moved and a
    // MIDI event placed at random before each. Seeded, so a failure repeats.
    auto plugin = loadBuiltVst3();
    ASSERT_NE (plugin, nullptr);
    std::mt19937 random (20230510);
    constexpr int blocksPerSetting = 4;
    constexpr int longestSubBlock = 48;

    for (const auto rate : { 44100.0, 48000.0, 96000.0 })
    {
        // Powers of two, and the odd sizes of hosts that fill 10 ms or a video frame.
        for (const auto blockSize : { 32, 64, 128, 256, 441, 480, 512, 1024, 1600, 2048, 4096 })
        {
            plugin->prepareToPlay (rate, blockSize);
            juce::AudioBuffer<float> block (2, blockSize);
            juce::AudioBuffer<float> expected (2, blockSize);

            for (int round = 0; round < blocksPerSetting; ++round)
            {
                fillWithTestSignal (block, random);
                expected.makeCopyOf (block);

                for (int start = 0; start < blockSize;)
                {
                    const auto length = std::min (blockSize - start, 1 + static_cast<int> (random() % longestSubBlock));
                    const auto index = static_cast<int> (random() % 24);
                    parameter (*plugin, index).setValue (std::uniform_real_distribution<float> (0.0f, 1.0f) (random));

                    juce::AudioBuffer<float> subBlock (block.getArrayOfWritePointers(), 2, start, length);
                    juce::MidiBuffer midi;
                    midi.addEvent (juce::MidiMessage::noteOn (1 + static_cast<int> (random() % 16), static_cast<int> (random() % 128),
                                                              static_cast<juce::uint8> (1 + random() % 127)),
                                   static_cast<int> (random() % static_cast<unsigned> (length)));
                    plugin->processBlock (subBlock, midi);
                    start += length;
                }

                ASSERT_TRUE (sameBits (block, expected)) << rate << " Hz, blocks of " << blockSize << ", round " << round;
            }

            plugin->releaseResources();
        }
    }
}
