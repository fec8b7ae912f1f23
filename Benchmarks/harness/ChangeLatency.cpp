// From a parameter change by the host to its datagram arriving at a UDP peer
// in the renderer's place, over 10,000 changes of "width" spread over 128
// instances while the controller ticks on its own timer. Each instance has
// one change on its way at a time (a second one before the tick would merge
// with it); the next follows a random pause of up to 50 ms after the arrival,
// so that changes fall on every phase of the tick and of the board's
// delivery. Prints one JSON object. With --smoke it makes two changes per
// instance instead, enough to show that the program still runs.

#include "Distribution.h"
#include "LoopbackPeer.h"
#include "NetworkIsolation.h"
#include "ObjectInstances.h"
#include "OscDatagramBuilder.h"
#include "RunLength.h"

#include <array>
#include <atomic>
#include <cstdio>
#include <random>
#include <thread>

namespace
{
using namespace cmachine;
using namespace cmachine::bench;
using Clock = std::chrono::steady_clock;

constexpr int instanceCount = 128;
constexpr std::size_t fullChangeCount = 10'000;
constexpr std::size_t smokeChangeCount = 2 * static_cast<std::size_t> (instanceCount);
constexpr std::int64_t longestPauseNs = 50'000'000;
constexpr std::int64_t lostAfterNs = 1'000'000'000;
constexpr auto runLimit = std::chrono::seconds (120);
constexpr std::string_view widthPrefix = "/cm/plugin/obj/render/width/";

// What the host thread and the peer's thread share about each instance: when
// its change was made (0: none on its way) and when the next one is due.
struct Flights
{
    explicit Flights (std::size_t count) : changeCount (count) {}

    const std::size_t changeCount;
    std::array<std::atomic<std::int64_t>, instanceCount> madeAtNs {};
    std::array<std::atomic<std::int64_t>, instanceCount> nextDueNs {};
    std::atomic<std::size_t> made { 0 };
    std::atomic<std::size_t> arrived { 0 };
    std::atomic<std::size_t> lost { 0 };
    std::atomic<bool> finished { false };
    Distribution latencies { changeCount };
    Clock::time_point start = Clock::now();

    std::int64_t nowNs() const
    {
        return std::chrono::duration_cast<std::chrono::nanoseconds> (Clock::now() - start).count();
    }

    std::size_t settled() const { return arrived.load() + lost.load(); }
};

int objectNumberOf (std::string_view address)
{
    if (address.substr (0, widthPrefix.size()) != widthPrefix)
        return 0;

    return std::atoi (std::string (address.substr (widthPrefix.size())).c_str());
}

/** The peer's thread: every width datagram settles the change on its way for
    the object it names and schedules that instance's next change. */
void receiveArrivals (LoopbackPeer& renderer, Flights& flights)
{
    std::mt19937 random (2);
    std::uniform_int_distribution<std::int64_t> pause (0, longestPauseNs);

    while (! flights.finished.load())
    {
        Clock::time_point arrivedAt;
        const auto datagram = renderer.receiveOne (std::chrono::milliseconds (100), arrivedAt);
        const auto object = objectNumberOf (OscDatagramBuilder::addressOf (datagram));

        if (object < 1 || object > instanceCount)
            continue;

        const auto index = static_cast<std::size_t> (object - 1);
        const auto arrivalNs = std::chrono::duration_cast<std::chrono::nanoseconds> (arrivedAt - flights.start).count();
        flights.nextDueNs[index].store (arrivalNs + pause (random));

        if (const auto madeAt = flights.madeAtNs[index].exchange (0); madeAt != 0)
        {
            flights.latencies.add (arrivalNs - madeAt);
            ++flights.arrived;
        }
    }
}

/** The host's thread: changes "width" of every instance whose change is due,
    and gives up on a change whose datagram takes longer than a second. */
void automate (const ObjectInstances& instances, Flights& flights)
{
    std::array<bool, instanceCount> upper {};
    const auto deadline = Clock::now() + runLimit;

    while (flights.settled() < flights.changeCount && Clock::now() < deadline)
    {
        for (std::size_t index = 0; index < instanceCount; ++index)
        {
            const auto now = flights.nowNs();
            auto madeAt = flights.madeAtNs[index].load();

            if (madeAt != 0 && now - madeAt > lostAfterNs && flights.madeAtNs[index].compare_exchange_strong (madeAt, 0))
            {
                ++flights.lost;
                flights.nextDueNs[index].store (now);
            }

            if (madeAt != 0 || now < flights.nextDueNs[index].load() || flights.made.load() >= flights.changeCount)
                continue;

            upper[index] = ! upper[index];
            flights.madeAtNs[index].store (std::max<std::int64_t> (now, 1));
            ++flights.made;
            instances[static_cast<int> (index)].getParameters()[ParameterIndex::width]->setValueNotifyingHost (upper[index] ? 0.75f : 0.25f);
        }

        std::this_thread::sleep_for (std::chrono::microseconds (100));
    }

    flights.finished.store (true);
}

double milliseconds (std::int64_t nanoseconds)
{
    return static_cast<double> (nanoseconds) / 1.0e6;
}
} // namespace

int main (int argc, char** argv)
{
    const auto length = readRunLength (argc, argv);

    if (! length.has_value())
    {
        std::fprintf (stderr, "usage: cm_change_latency [--smoke]\n");
        return 2;
    }

    if (! isolation::isolateFromMachineNetwork())
    {
        std::fprintf (stderr, "cannot leave the machine's network; run as root or inside unshare -n\n");
        return 1;
    }

    const juce::ScopedJuceInitialiser_GUI juce;
    LoopbackPeer renderer (static_cast<std::uint16_t> (RendererLink::defaultOutPort));

    if (! renderer.isBound())
    {
        std::fprintf (stderr, "the renderer's port is taken\n");
        return 1;
    }

    const ObjectInstances instances (instanceCount, ObjectInstances::Timer::running);
    Flights flights (*length == RunLength::smoke ? smokeChangeCount : fullChangeCount);

    std::thread peer (receiveArrivals, std::ref (renderer), std::ref (flights));
    std::thread host (automate, std::cref (instances), std::ref (flights));

    // The controller's timer and everything else of the message thread run here.
    while (! flights.finished.load())
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);

    host.join();
    peer.join();

    const auto& latencies = flights.latencies;
    std::printf ("{\"instances\": %d, \"changes\": %zu, \"lost\": %zu, \"p50_ms\": %.3f, \"p99_ms\": %.3f, \"worst_ms\": %.3f, "
                 "\"seconds\": %.2f}\n",
                 instanceCount, latencies.size(), flights.lost.load(),
                 milliseconds (latencies.percentile (0.5)), milliseconds (latencies.percentile (0.99)),
                 milliseconds (latencies.worst()), milliseconds (flights.nowNs()) / 1000.0);
    return latencies.size() == flights.changeCount ? 0 : 1;
}
