// OSC position reports from a sender on loopback to 128 instances: how many a
// second the plug-in reads, and whether every object ends at its latest
// reported position.
//
// The plug-in keeps only the latest report of each object and kind until the
// message thread applies it, so a report that a later one of the same object
// overtakes is never applied, by design: what counts is that nothing is lost
// at the socket and that no object is left at an older position. First the
// sender sends as fast as it can; the rate at which the plug-in reads the
// reports is the throughput. Then it sends in bursts, every millisecond, at
// the target rate (20 times a renderer reporting 128 objects at 50 Hz) and at
// nine tenths of the measured throughput, and counts the reports that the
// socket dropped and the objects left at an older position. Prints one JSON
// object. With --smoke every run is short, enough to show that the program
// still runs.

#include "AppliedPositionCounter.h"
#include "LoopbackPeer.h"
#include "NetworkIsolation.h"
#include "ObjectInstances.h"
#include "OscDatagramBuilder.h"
#include "RunLength.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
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

/** A report and the object and x it carries. */
struct PositionReport
{
    Datagram datagram;
    int object;
    float x;
};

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
std::vector<PositionReport> positionReports (int positionSteps)
{
    std::vector<PositionReport> reports;

    for (int step = 0; step < positionSteps; ++step)
    {
        for (int object = 1; object <= instanceCount; ++object)
        {
            const auto x = 0.1f + 0.002f * static_cast<float> (step);
            reports.push_back ({ OscDatagramBuilder ("/cm/plugin/obj/pos/xyz/" + std::to_string (object))
                                     .addFloat (x)
                                     .addFloat (0.3f)
                                     .addFloat (0.7f)
                                     .build(),
                                 object, x });
        }
    }

    return reports;
}

/** The datagrams that the kernel dropped at the UDP sockets bound to the port,
    from the network namespace's socket table. */
std::size_t socketDrops (int port)
{
    std::ifstream table ("/proc/net/udp");
    std::string line;
    std::getline (table, line);
    std::size_t drops = 0;

    while (std::getline (table, line))
    {
        std::istringstream fields (line);
        std::string slot, local, field;
        fields >> slot >> local;

        const auto colon = local.find (':');

        if (colon == std::string::npos || std::stoi (local.substr (colon + 1), nullptr, 16) != port)
            continue;

        // The drop count is the line's last field.
        while (fields >> field)
        {}

        drops += static_cast<std::size_t> (std::stoull (field));
    }

    return drops;
}

struct Outcome
{
    std::size_t sent = 0;
    std::size_t dropped = 0;
    std::size_t applied = 0;
    std::size_t stale = 0;
    double seconds = 0.0;

    double readPerSecond() const { return seconds > 0.0 ? static_cast<double> (sent - std::min (sent, dropped)) / seconds : 0.0; }
};

using LatestX = std::array<float, instanceCount + 1>;

/** Sends count reports, in bursts of burstSize every burstInterval, or all at
    once when burstSize is 0, continuing the sequence where the last run ended.
    Notes the x of the last report sent to each object. */
void send (const std::vector<PositionReport>& reports, std::size_t& next, std::size_t count, std::size_t burstSize,
           std::size_t& sent, LatestX& latest)
{
    const LoopbackPeer sender (0);
    const auto pluginPort = static_cast<std::uint16_t> (RendererLink::defaultInPort);
    auto burstDue = Clock::now();

    for (std::size_t index = 0; index < count; ++index)
    {
        if (burstSize != 0 && index % burstSize == 0)
        {
            std::this_thread::sleep_until (burstDue);
            burstDue += burstInterval;
        }

        const auto& report = reports[next++ % reports.size()];

        if (sender.sendTo (pluginPort, report.datagram.data(), report.datagram.size()))
        {
            ++sent;
            latest[static_cast<std::size_t> (report.object)] = report.x;
        }
    }
}

/** The objects whose instance does not hold the x last sent to it. */
std::size_t staleObjects (const ObjectInstances& instances, const LatestX& latest)
{
    std::size_t stale = 0;

    for (int index = 0; index < instances.size(); ++index)
    {
        const auto expected = latest[static_cast<std::size_t> (index + 1)];
        if (std::abs (instances[index].getParameterValue (ParameterIndex::x) - expected) > 0.0005f)
            ++stale;
    }

    return stale;
}

/** One run: the message thread applies while the sender's thread sends, and
    goes on until applying has ended. */
Outcome run (const std::vector<PositionReport>& reports, std::size_t& next, const ObjectInstances& instances,
             const AppliedPositionCounter& counter, std::size_t count, std::size_t burstSize)
{
    Outcome outcome;
    LatestX latest {};

    for (int index = 0; index < instances.size(); ++index)
        latest[static_cast<std::size_t> (index + 1)] = instances[index].getParameterValue (ParameterIndex::x);

    const auto appliedBefore = counter.getCount();
    const auto droppedBefore = socketDrops (RendererLink::defaultInPort);
    const auto start = Clock::now();
    std::atomic<bool> sending { true };
    std::thread sender ([&] {
        send (reports, next, count, burstSize, outcome.sent, latest);
        sending = false;
    });

    auto lastCount = appliedBefore;
    auto lastChange = Clock::now();

    // Applying has ended only once the sender has too: a sender slow to get
    // going must not end the run before its reports arrive.
    while ((sending.load() || Clock::now() - lastChange < settled) && Clock::now() - start < drainLimit)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);

        if (counter.getCount() != lastCount)
        {
            lastCount = counter.getCount();
            lastChange = Clock::now();
        }
    }

    sender.join();
    outcome.dropped = socketDrops (RendererLink::defaultInPort) - droppedBefore;
    outcome.applied = counter.getCount() - appliedBefore;
    outcome.stale = staleObjects (instances, latest);
    outcome.seconds = std::chrono::duration<double> (counter.getLatest() - start).count();
    return outcome;
}

std::size_t burstFor (double rate)
{
    return static_cast<std::size_t> (rate * std::chrono::duration<double> (burstInterval).count() + 0.5);
}

void print (const char* name, double rate, const Outcome& outcome)
{
    std::printf ("\"%s\": {\"offered_per_second\": %.0f, \"sent\": %zu, \"dropped\": %zu, \"applied\": %zu, "
                 "\"stale_objects\": %zu, \"seconds\": %.3f, \"read_per_second\": %.0f}",
                 name, rate, outcome.sent, outcome.dropped, outcome.applied, outcome.stale, outcome.seconds, outcome.readPerSecond());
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
    run (reports, next, instances, counter, reports.size(), burstFor (targetRate));

    const auto blast = run (reports, next, instances, counter, workload.blastCount, 0);
    const auto pacedCount = [&workload] (double rate) {
        return static_cast<std::size_t> (rate * std::chrono::duration<double> (workload.pacedDuration).count());
    };
    const auto atTarget = run (reports, next, instances, counter, pacedCount (targetRate), burstFor (targetRate));
    const auto belowThroughputRate = 0.9 * blast.readPerSecond();
    const auto belowThroughput = run (reports, next, instances, counter, pacedCount (belowThroughputRate), burstFor (belowThroughputRate));

    std::printf ("{\"instances\": %d, \"target_per_second\": %.0f, ", instanceCount, targetRate);
    print ("as_fast_as_possible", 0.0, blast);
    std::printf (", ");
    print ("at_target", targetRate, atTarget);
    std::printf (", ");
    print ("below_throughput", belowThroughputRate, belowThroughput);
    std::printf ("}\n");
    return 0;
}
