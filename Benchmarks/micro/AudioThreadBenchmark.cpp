// The plug-in's work on the host's audio thread: processBlock for a 512-sample
// stereo block with 0, 16 and 256 MIDI events, beside one plain copy of such a
// block's audio. Every timed loop counts its heap calls.

#include "FixedTempoPlayHead.h"
#include "HeapCallCounter.h"
#include "ObjectInstances.h"

#include <benchmark/benchmark.h>

namespace
{
using namespace cmachine;
using namespace cmachine::bench;

constexpr int blockSize = 512;
constexpr int channelCount = 2;
constexpr double sampleRate = 48000.0;

juce::AudioBuffer<float> noiseBlock()
{
    juce::AudioBuffer<float> block (channelCount, blockSize);
    juce::Random random (1);

    for (int channel = 0; channel < channelCount; ++channel)
        for (int sample = 0; sample < blockSize; ++sample)
            block.setSample (channel, sample, random.nextFloat() * 2.0f - 1.0f);

    return block;
}

/** Note-ons spread over the block, on every channel, alternating between two
    notes so that each one recalls another snapshot than the one before. */
juce::MidiBuffer noteOns (int count)
{
    juce::MidiBuffer midi;

    for (int event = 0; event < count; ++event)
        midi.addEvent (juce::MidiMessage::noteOn (event % 16 + 1, 60 + event % 2, static_cast<juce::uint8> (100)),
                       event * blockSize / std::max (count, 1));

    return midi;
}

void reportHeapCalls (benchmark::State& state, std::size_t calls)
{
    state.counters["heap_calls_per_iteration"] = benchmark::Counter (static_cast<double> (calls), benchmark::Counter::kAvgIterations);
}

void processBlock (benchmark::State& state)
{
    const ObjectInstances instances (1, ObjectInstances::Timer::stopped);
    auto& plugin = instances[0];
    FixedTempoPlayHead playHead (96.0);
    plugin.setPlayHead (&playHead);
    plugin.prepareToPlay (sampleRate, blockSize);

    auto audio = noiseBlock();
    auto midi = noteOns (static_cast<int> (state.range (0)));
    std::size_t heapCalls = 0;

    {
        const HeapCallCounter counter;

        for (auto _ : state)
        {
            plugin.processBlock (audio, midi);
            benchmark::DoNotOptimize (audio.getReadPointer (0));
            benchmark::ClobberMemory();
        }

        heapCalls = counter.getCount();
    }

    reportHeapCalls (state, heapCalls);
    plugin.setPlayHead (nullptr);
}

void copyAudioOnce (benchmark::State& state)
{
    const auto source = noiseBlock();
    juce::AudioBuffer<float> destination (channelCount, blockSize);
    std::size_t heapCalls = 0;

    {
        const HeapCallCounter counter;

        for (auto _ : state)
        {
            for (int channel = 0; channel < channelCount; ++channel)
                destination.copyFrom (channel, 0, source, channel, 0, blockSize);

            benchmark::DoNotOptimize (destination.getReadPointer (0));
            benchmark::ClobberMemory();
        }

        heapCalls = counter.getCount();
    }

    reportHeapCalls (state, heapCalls);
}

BENCHMARK (processBlock)->ArgName ("midi_events")->Arg (0)->Arg (16)->Arg (256)->Repetitions (5)->ReportAggregatesOnly (true)->Unit (benchmark::kNanosecond);
BENCHMARK (copyAudioOnce)->Repetitions (5)->ReportAggregatesOnly (true)->Unit (benchmark::kNanosecond);
} // namespace
