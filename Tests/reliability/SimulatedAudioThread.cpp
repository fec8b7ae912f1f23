/*
 * Plays a host's audio thread: run gives every occupied slot a block per cycle, host work first
 * and then processBlock, and sleeps until the next block is due. The slots are atomic pointers
 * which attach and detach change by compare-and-swap, so neither side takes a lock. The cycle
 * count, raised after a full pass over the slots, is how detach learns that an old pointer is out
 * of use. One audio buffer and one MIDI buffer serve all instances in turn.
 */
#include "SimulatedAudioThread.h"

#include "HostAutomation.h"

#include <numeric>

namespace cmachine::testing
{

namespace
{
constexpr int maximumMidiBytesPerBlock = 1024;
constexpr std::uint64_t cyclesPerTempoChange = 200;
} // namespace

// Only the tempo is filled in; the other position fields stay unset. The tempo is atomic, so a
// query from another thread is no data race.
juce::Optional<juce::AudioPlayHead::PositionInfo> SimulatedAudioThread::TempoPlayHead::getPosition() const
{
    PositionInfo position;
    position.setBpm (bpm.load());
    return position;
}

SimulatedAudioThread::SimulatedAudioThread (Settings settingsToUse, HostWork work)
    : settings (settingsToUse),
      hostWork (std::move (work)),
      slots (std::make_unique<std::atomic<CPlugin*>[]> (settingsToUse.capacity))
{
    // A null slot is a free one: attach claims it and runCycle passes over it.
    for (std::size_t index = 0; index < settings.capacity; ++index)
        slots[index].store (nullptr);

    // Reserved up front so that adding a note need not allocate within a measured block; clearing
    // the buffer keeps the storage.
    midi.ensureSize (maximumMidiBytesPerBlock);
}

SimulatedAudioThread::HostWork SimulatedAudioThread::randomAutomation (double writeChance, double noteChance)
{
    std::vector<int> every (ParameterIndex::count);
    std::iota (every.begin(), every.end(), 0);
    return randomAutomation (writeChance, noteChance, std::move (every));
}

SimulatedAudioThread::HostWork SimulatedAudioThread::randomAutomation (double writeChance, double noteChance,
                                                                       std::vector<int> parameterIndices)
{
    return [writeChance, noteChance, indices = std::move (parameterIndices)] (CPlugin& instance, juce::MidiBuffer& blockMidi,
                                                                              std::mt19937& random) {
        std::uniform_real_distribution<double> chance (0.0, 1.0);

        // The draw stays below 1.0, so a chance of 0 never writes and a chance of 1 writes in
        // every block. The index list must not be empty, because the largest position drawn is its
        // size minus one.
        if (chance (random) < writeChance)
            writeAsHost (hostParameter (instance, indices[std::uniform_int_distribution<std::size_t> (0, indices.size() - 1) (random)]),
                         std::uniform_real_distribution<float> (0.0f, 1.0f) (random));

        if (chance (random) < noteChance)
            blockMidi.addEvent (juce::MidiMessage::noteOn (1 + std::uniform_int_distribution<int> (0, 15) (random),
                                                           std::uniform_int_distribution<int> (0, 127) (random),
                                                           juce::uint8 { 100 }),
                                0);
    };
}

SimulatedAudioThread::~SimulatedAudioThread()
{
    stop();
}

void SimulatedAudioThread::start()
{
    // A second start changes nothing; assigning over a thread that is still joinable would end the
    // process.
    if (running.exchange (true))
        return;

    thread = std::thread ([this] { run(); });
}

void SimulatedAudioThread::stop()
{
    running.store (false);

    if (thread.joinable())
        thread.join();
}

bool SimulatedAudioThread::attach (CPlugin& instance)
{
    // The instance is prepared before it enters a slot, because the audio thread may process it as
    // soon as the exchange succeeds.
    instance.setPlayHead (&playHead);
    instance.prepareToPlay (48000.0, audio.getNumSamples());

    for (std::size_t index = 0; index < settings.capacity; ++index)
    {
        // Set anew for each slot, since a failed exchange overwrites it with the slot's occupant.
        CPlugin* expected = nullptr;

        if (slots[index].compare_exchange_strong (expected, &instance))
            return true;
    }

    return false;
}

void SimulatedAudioThread::detach (CPlugin& instance)
{
    for (std::size_t index = 0; index < settings.capacity; ++index)
    {
        CPlugin* expected = &instance;
        slots[index].compare_exchange_strong (expected, nullptr);
    }

    // A cycle that loaded the instance before it left ends before the count
    // moves past the one read now.
    const auto seen = cycles.load();

    // If 41 was read, the wait ends at 42, when the cycle under way has finished. A stopped thread
    // no longer moves the count, hence the check of running.
    while (running.load() && thread.joinable() && cycles.load() <= seen)
        std::this_thread::sleep_for (std::chrono::microseconds (200));

    instance.releaseResources();
}

BlockStatistics SimulatedAudioThread::takeStatistics() noexcept
{
    BlockStatistics statistics;
    statistics.worst = std::chrono::duration_cast<std::chrono::microseconds> (
        std::chrono::nanoseconds (worstNanoseconds.exchange (0)));
    statistics.blocks = blocks.exchange (0);
    return statistics;
}

void SimulatedAudioThread::run()
{
    std::mt19937 random (settings.seed);
    auto next = std::chrono::steady_clock::now();

    while (running.load())
    {
        runCycle (random);

        // The old count is tested, so the tempo changes after cycles 0, 200, 400 and so on, about
        // every 2.1 seconds at the default period.
        if (cycles.fetch_add (1) % cyclesPerTempoChange == 0)
            playHead.setBpm (std::uniform_real_distribution<double> (60.0, 180.0) (random));

        // A host that falls behind does not try to catch up with lost blocks.
        next = std::max (next + settings.blockPeriod, std::chrono::steady_clock::now());
        std::this_thread::sleep_until (next);
    }
}

void SimulatedAudioThread::runCycle (std::mt19937& random)
{
    for (std::size_t index = 0; index < settings.capacity; ++index)
        if (auto* instance = slots[index].load())
            runBlock (*instance, random);
}

void SimulatedAudioThread::runBlock (CPlugin& instance, std::mt19937& random)
{
    const auto started = std::chrono::steady_clock::now();
    // The buffer still holds the events of the instance processed before this one.
    midi.clear();

    if (hostWorkEnabled.load())
        hostWork (instance, midi, random);

    instance.processBlock (audio, midi);
    noteBlockDuration (std::chrono::steady_clock::now() - started);
}

void SimulatedAudioThread::noteBlockDuration (std::chrono::steady_clock::duration duration) noexcept
{
    const auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds> (duration).count();
    auto worst = worstNanoseconds.load();

    // A failed exchange reloads worst, so the loop ends once the stored time is at least as long.
    // This also copes with takeStatistics resetting it to zero meanwhile.
    while (nanoseconds > worst && ! worstNanoseconds.compare_exchange_weak (worst, nanoseconds))
    {
    }

    blocks.fetch_add (1);
}

} // namespace cmachine::testing
