#pragma once

#include "core/CPlugin.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <thread>
#include <vector>

namespace cmachine::testing
{

/** The longest time one instance's block took on the audio thread, and how many
    blocks ran, since the statistics were last taken. */
struct BlockStatistics
{
    std::chrono::microseconds worst { 0 };
    std::uint64_t blocks = 0;
};

/** A host's audio thread: every block period it gives each attached instance
    one block of 512 stereo samples, after the host's work for that block
    (automation, MIDI). Instances are attached and detached on the message
    thread while it runs, as a host inserts and removes plug-ins, and a play
    head reports a tempo that changes now and then.

    The time each instance's block takes, host work included, is measured:
    an audio thread that waits for a lock shows up there. */
class SimulatedAudioThread
{
public:
    /** The host's work for one instance in one block, on the audio thread,
        before processBlock: automation and the block's MIDI events. */
    using HostWork = std::function<void (CPlugin&, juce::MidiBuffer&, std::mt19937&)>;

    struct Settings
    {
        std::size_t capacity = 128;
        std::chrono::microseconds blockPeriod { 10667 }; ///< 512 samples at 48 kHz
        std::uint32_t seed = 1;
    };

    SimulatedAudioThread (Settings settings, HostWork work);

    /** Host work that automates a random parameter of the instance to a random
        value with the first chance per block, and sends a note-on (a snapshot
        recall) with the second. */
    static HostWork randomAutomation (double writeChance, double noteChance);

    /** The same, over the given parameter indices only. */
    static HostWork randomAutomation (double writeChance, double noteChance, std::vector<int> parameterIndices);
    ~SimulatedAudioThread();

    SimulatedAudioThread (const SimulatedAudioThread&) = delete;
    SimulatedAudioThread& operator= (const SimulatedAudioThread&) = delete;

    void start();
    void stop();

    /** Pauses or resumes the host's work; blocks go on either way. */
    void setHostWorkEnabled (bool enabled) noexcept { hostWorkEnabled.store (enabled); }

    /** Adds the instance to the blocks; false when every place is taken. */
    bool attach (CPlugin& instance);

    /** Removes the instance and returns once the audio thread cannot be using it. */
    void detach (CPlugin& instance);

    BlockStatistics takeStatistics() noexcept;
    std::uint64_t getCycles() const noexcept { return cycles.load(); }

private:
    class TempoPlayHead : public juce::AudioPlayHead
    {
    public:
        juce::Optional<PositionInfo> getPosition() const override;
        void setBpm (double newBpm) noexcept { bpm.store (newBpm); }

    private:
        std::atomic<double> bpm { 120.0 };
    };

    void run();
    void runCycle (std::mt19937& random);
    void runBlock (CPlugin& instance, std::mt19937& random);
    void noteBlockDuration (std::chrono::steady_clock::duration duration) noexcept;

    const Settings settings;
    const HostWork hostWork;
    std::unique_ptr<std::atomic<CPlugin*>[]> slots;
    TempoPlayHead playHead;
    juce::AudioBuffer<float> audio { 2, 512 };
    juce::MidiBuffer midi;
    std::atomic<bool> running { false };
    std::atomic<bool> hostWorkEnabled { true };
    std::atomic<std::uint64_t> cycles { 0 };
    std::atomic<std::int64_t> worstNanoseconds { 0 };
    std::atomic<std::uint64_t> blocks { 0 };
    std::thread thread;
};

} // namespace cmachine::testing
