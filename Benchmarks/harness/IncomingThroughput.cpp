// OSC position reports from a sender on loopback to 128 instances: how many a
// second the plug-in applies, and whether any are lost below that rate.
//
// First the sender sends as fast as it can; the rate at which the instances
// then apply reports is the throughput. Then it sends in bursts, every
// millisecond, at the target rate (20 times a renderer reporting 128 objects
// at 50 Hz) and at nine tenths of the measured throughput, and counts what
// was applied against what was sent. Prints one JSON object. With --smoke
// every run is short, enough to show that the program still runs.

#include "AppliedPositionCounter.h"
#include "LoopbackPeer.h"
#include "NetworkIsolation.h"
#include "ObjectInstances.h"
#include "OscDatagramBuilder.h"
#include "RunLength.h"

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace
{
using namespace cmachine;
using namespace cmachine::bench;
using Clock = std::chrono::steady_clock;

constexpr int instanceCount = 128;
constexpr double targetRate = 20.0 * 128 * 50;
constexpr auto burstInterval = std::chrono::milliseconds (1);
// Applying has ended once nothing was applied for this long.
constexpr auto settled = std::chrono::milliseconds (500);
constexpr auto drainLimit = std::chrono::seconds (60);

struct Workload
{
    int positionSteps;
    std::size_t blastCount;
    std::chrono::milliseconds pacedDuration;
};

constexpr Workload fullWorkload { 400, 256'000, std::chrono::seconds (2) };
constexpr Workload smokeWorkload { 4, 2'000, std::chrono::milliseconds (100) };

/** Position reports for every object, each moving its object's x by one step,
    so that every report that is applied changes the instance. */
std::vector<Datagram> positionReports (int positionSteps)
{
    std::vector<Datagram> reports;

    for (int step = 0; step < positionSteps; ++step)
        for (int object = 1; object <= instanceCount; ++object)
            reports.push_back (OscDatagramBuilder ("/cm/plugin/obj/pos/xyz/" + std::to_string (object))
                                   .addFloat (0.1f + 0.002f * static_cast<float> (step))
                                   .addFloat (0.3f)
                                   .addFloat (0.7f)
                                   .build());

    return reports;
}

struct Outcome
{
    std::size_t sent = 0;
    std::size_t applied = 0;
    double seconds = 0.0;

    double appliedPerSecond() const     { return seconds > 0.0 ? static_cast<double> (applied) / seconds : 0.0; }
};

/** Sends count reports, in bursts of burstSize every burstInterval, or all at
    once when burstSize is 0, continuing the sequence where the last run ended. */
void send (const std::vector<Datagram>& reports, std::size_t& next, std::size_t count, std::size_t burstSize, std::size_t& sent)
{
    const LoopbackPeer sender (0);
    const auto pluginPort = static_cast<std::uint16_t> (CController::defaultInPort);
    auto burstDue = Clock::now();

    for (std::size_t index = 0; index < count; ++index)
    {
        if (burstSize != 0 && index % burstSize == 0)
        {
            std::this_thread::sleep_until (burstDue);
            burstDue += burstInterval;
        }

        const auto& report = reports[next++ % reports.size()];

        if (sender.sendTo (pluginPort, report.data(), report.size()))
            ++sent;
    }
}

/** One run: the message thread applies while the sender's thread sends, and
    goes on until applying has ended. */
Outcome run (const std::vector<Datagram>& reports, std::size_t& next, const AppliedPositionCounter& counter,
             std::size_t count, std::size_t burstSize)
{
    Outcome outcome;
    const auto appliedBefore = counter.getCount();
    const auto start = Clock::now();
    std::thread sender (send, std::cref (reports), std::ref (next), count, burstSize, std::ref (outcome.sent));

    auto lastCount = appliedBefore;
    auto lastChange = Clock::now();

    while (Clock::now() - lastChange < settled && Clock::now() - start < drainLimit)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);

        if (counter.getCount() != lastCount)
        {
            lastCount = counter.getCount();
            lastChange = Clock::now();
        }
    }

    sender.join();
    outcome.applied = counter.getCount() - appliedBefore;
    outcome.seconds = std::chrono::duration<double> (counter.getLatest() - start).count();
    return outcome;
}

std::size_t burstFor (double rate)
{
    return static_cast<std::size_t> (rate * std::chrono::duration<double> (burstInterval).count() + 0.5);
}

void print (const char* name, double rate, const Outcome& outcome)
{
    std::printf ("\"%s\": {\"offered_per_second\": %.0f, \"sent\": %zu, \"applied\": %zu, \"lost\": %zu, \"seconds\": %.3f, "
                 "\"applied_per_second\": %.0f}",
                 name, rate, outcome.sent, outcome.applied, outcome.sent - std::min (outcome.sent, outcome.applied),
                 outcome.seconds, outcome.appliedPerSecond());
}
} // namespace

int main (int argc, char** argv)
{
    const auto length = readRunLength (argc, argv);

    if (! length.has_value())
    {
        std::fprintf (stderr, "usage: cm_incoming_throughput [--smoke]\n");
        return 2;
    }

    const auto& workload = *length == RunLength::smoke ? smokeWorkload : fullWorkload;

    if (! isolation::isolateFromMachineNetwork())
    {
        std::fprintf (stderr, "cannot leave the machine's network; run as root or inside unshare -n\n");
        return 1;
    }

    const juce::ScopedJuceInitialiser_GUI juce;
    const ObjectInstances instances (instanceCount, ObjectInstances::Timer::running);
    const AppliedPositionCounter counter (instances);
    const auto reports = positionReports (workload.positionSteps);
    std::size_t next = 0;

    // Settles the instances on the reports' y and z, so that from here on a
    // report changes x alone.
    run (reports, next, counter, reports.size(), burstFor (targetRate));

    const auto blast = run (reports, next, counter, workload.blastCount, 0);
    const auto pacedCount = [&workload] (double rate)
    {
        return static_cast<std::size_t> (rate * std::chrono::duration<double> (workload.pacedDuration).count());
    };
    const auto atTarget = run (reports, next, counter, pacedCount (targetRate), burstFor (targetRate));
    const auto belowThroughputRate = 0.9 * blast.appliedPerSecond();
    const auto belowThroughput = run (reports, next, counter, pacedCount (belowThroughputRate), burstFor (belowThroughputRate));

    std::printf ("{\"instances\": %d, \"target_per_second\": %.0f, ", instanceCount, targetRate);
    print ("as_fast_as_possible", 0.0, blast);
    std::printf (", ");
    print ("at_target", targetRate, atTarget);
    std::printf (", ");
    print ("below_throughput", belowThroughputRate, belowThroughput);
    std::printf ("}\n");
    return 0;
}
