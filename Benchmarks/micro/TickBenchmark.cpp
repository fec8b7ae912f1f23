// One tick of the controller with 1, 8, 32 and 128 instances whose every value
// changed, sending real UDP to a socket on loopback in the renderer's place;
// beside it, in the same iteration, bare sendto calls sending the datagrams
// of the tick two iterations before, byte for byte what this tick sends (the
// values alternate between two sets). Which of the two goes first alternates
// too, so that neither always meets caches warmed by the other.
//
// The tick decides on the message thread and its link's sending thread sends;
// the tick's CPU is both: the message thread's CPU time for timerCallback()
// and the sending thread's own CPU clock over the same tick, read once it has
// sent everything. Both are CPU times (loopback delivers to the receiving
// socket within the send call), so that other programs on the machine
// lengthen neither, and so are the bare sends.
//
// The same tick with ADM-OSC on as well, at 8 and 128 instances: every changed
// position, level, layer switch and width also goes to an ADM-OSC target on
// loopback (5 more messages per instance), timed the same way with both
// sending threads; at 128 instances also with bundling on, where those
// messages go out in bundles of one network packet. The counters give the
// ADM-OSC datagrams of one tick and the messages they carried.
//
// The sending batch: the datagrams of a tick of 128 instances sent through the
// sending threads' socket (UdpSendingSocket) with 1 to 1024 datagrams a call,
// against one bare sendto each.

#include "BareSender.h"
#include "LoopbackPeer.h"
#include "ObjectInstances.h"
#include "OwnThreads.h"
#include "ThreadCpuClock.h"
#include "ValueSweep.h"

#include "discovery/SocketAddress.h"
#include "link/AdmSettings.h"
#include "link/OscPacketReader.h"
#include "transport/UdpSendingSocket.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>

#include <algorithm>
#include <initializer_list>
#include <thread>
#include <vector>

namespace
{
using namespace cmachine;
using namespace cmachine::bench;

constexpr auto rendererPort = static_cast<std::uint16_t> (RendererLink::defaultOutPort);
constexpr auto admTargetPort = static_cast<std::uint16_t> (AdmSettings::defaultTargetPort);

// What ADM-OSC sends for an instance whose every value changed: its position,
// its partner's, the gain, the mute and the width.
constexpr int admMessagesPerInstance = 5;
constexpr auto deliveryLimit = std::chrono::seconds (2);

// Loopback hands a datagram to the receiving socket within its send call, so
// what a tick sent is all there once the sending threads have sent it.
constexpr auto nothingMoreOnItsWay = std::chrono::milliseconds (0);

// Past the repeated object request (46 ticks) and the first master level
// notifications that an instance swallows, every tick sends the same set.
constexpr int settlingTicks = 50;

template <typename Work>
double cpuSecondsOf (Work&& work)
{
    const auto start = ThreadCpuClock::now();
    work();
    return ThreadCpuClock::now() - start;
}

/** The CPU time that the links' sending threads have used so far. */
class SendingThreads
{
public:
    /** A thread names itself as it starts: it may take a moment to be found. */
    explicit SendingThreads (std::initializer_list<const char*> names)
    {
        const auto deadline = std::chrono::steady_clock::now() + deliveryLimit;

        for (const auto* name : names)
        {
            auto tid = OwnThreads::find (name);

            for (; tid == 0 && std::chrono::steady_clock::now() < deadline; tid = OwnThreads::find (name))
                std::this_thread::sleep_for (std::chrono::milliseconds (1));

            threads.push_back (tid);
        }
    }

    bool allFound() const { return std::find (threads.begin(), threads.end(), 0) == threads.end(); }

    double cpuSeconds() const
    {
        double seconds = 0.0;

        for (const auto tid : threads)
            seconds += OwnThreads::cpuSecondsOf (tid);

        return seconds;
    }

private:
    std::vector<int> threads;
};

struct TickTimes
{
    double messageThread = 0.0;
    double sendingThreads = 0.0;
};

/** One tick: the message thread's part, then the sending threads' part once
    they have sent it all. */
TickTimes timedTick (const SendingThreads& sending)
{
    TickTimes times;
    const auto sendingBefore = sending.cpuSeconds();
    times.messageThread = cpuSecondsOf ([] { ObjectInstances::controller().timerCallback(); });
    ObjectInstances::controller().waitUntilSent (deliveryLimit);
    times.sendingThreads = sending.cpuSeconds() - sendingBefore;
    return times;
}

void tickSettled (const ObjectInstances& instances, ValueSweep& sweep)
{
    sweep.changeEveryValue (instances);
    instances.awaitDelivery (deliveryLimit);
    ObjectInstances::controller().timerCallback();
    ObjectInstances::controller().waitUntilSent (deliveryLimit);
}

using TickDatagrams = std::array<std::vector<Datagram>, 2>;

/** Ticks until every tick sends the same set, and keeps the datagrams of the
    last two ticks, one of each set of values. */
TickDatagrams settle (const ObjectInstances& instances, ValueSweep& sweep, LoopbackPeer& renderer)
{
    TickDatagrams last;

    for (int tick = 0; tick < settlingTicks; ++tick)
    {
        tickSettled (instances, sweep);
        last[static_cast<std::size_t> (tick % 2)] = renderer.receiveUntilQuiet (nothingMoreOnItsWay);
    }

    return last;
}

void controllerTick (benchmark::State& state)
{
    LoopbackPeer renderer (rendererPort);

    if (! renderer.isBound())
    {
        state.SkipWithError ("the renderer's port is taken");
        return;
    }

    const BareSender bare (rendererPort);
    const ObjectInstances instances (static_cast<int> (state.range (0)), ObjectInstances::Timer::stopped);
    const SendingThreads sending { "cm renderer out" };

    if (! sending.allFound())
    {
        state.SkipWithError ("the renderer link's sending thread does not run");
        return;
    }

    const auto expected = static_cast<std::size_t> (ValueSweep::datagramsPerInstance * instances.size());
    ValueSweep sweep;
    auto sameAsThisTick = settle (instances, sweep, renderer);
    double bareSeconds = 0.0;
    TickTimes total;
    std::size_t iteration = 0;

    for (auto _ : state)
    {
        sweep.changeEveryValue (instances);

        if (! instances.awaitDelivery (deliveryLimit))
        {
            state.SkipWithError ("the changes never reached the controller");
            break;
        }

        auto& datagrams = sameAsThisTick[iteration % 2];
        TickTimes tickTimes;
        std::size_t bareArrived = 0;
        std::vector<Datagram> tickSent;

        const auto sendBare = [&] {
            bareSeconds += cpuSecondsOf ([&] { bare.sendAll (datagrams); });
            bareArrived = renderer.drainUntilQuiet (nothingMoreOnItsWay);
        };

        const auto tick = [&] {
            tickTimes = timedTick (sending);
            tickSent = renderer.receiveUntilQuiet (nothingMoreOnItsWay);
        };

        if (iteration % 4 < 2)
        {
            sendBare();
            tick();
        }
        else
        {
            tick();
            sendBare();
        }

        state.SetIterationTime (tickTimes.messageThread + tickTimes.sendingThreads);
        total.messageThread += tickTimes.messageThread;
        total.sendingThreads += tickTimes.sendingThreads;

        if (tickSent.size() != expected || bareArrived != expected)
        {
            state.SkipWithError ("a tick did not send one datagram per changed value, or a bare send was lost");
            break;
        }

        datagrams = std::move (tickSent);
        ++iteration;
    }

    state.counters["instances"] = static_cast<double> (instances.size());
    state.counters["datagrams"] = static_cast<double> (expected);
    state.counters["bare_sends_us"] = benchmark::Counter (bareSeconds * 1.0e6, benchmark::Counter::kAvgIterations);
    state.counters["message_thread_us"] = benchmark::Counter (total.messageThread * 1.0e6, benchmark::Counter::kAvgIterations);
    state.counters["sending_thread_us"] = benchmark::Counter (total.sendingThreads * 1.0e6, benchmark::Counter::kAvgIterations);
}

void controllerTickWithAdm (benchmark::State& state)
{
    LoopbackPeer renderer (rendererPort);
    LoopbackPeer admTarget (admTargetPort);

    if (! renderer.isBound() || ! admTarget.isBound())
    {
        state.SkipWithError ("the renderer's or the ADM-OSC target's port is taken");
        return;
    }

    const ObjectInstances instances (static_cast<int> (state.range (0)), ObjectInstances::Timer::stopped);
    AdmSettings adm;
    adm.enabled = true;
    adm.bundling = state.range (1) != 0;

    if (! ObjectInstances::controller().setAdmSettings (adm))
    {
        state.SkipWithError ("the controller refused ADM-OSC");
        return;
    }

    const SendingThreads sending { "cm renderer out", "cm adm-osc out" };

    if (! sending.allFound())
    {
        state.SkipWithError ("a link's sending thread does not run");
        return;
    }

    const auto expected = static_cast<std::size_t> (ValueSweep::datagramsPerInstance * instances.size());
    const auto admExpected = admMessagesPerInstance * instances.size();
    ValueSweep sweep;
    OscPacketReader::Messages messages;
    std::size_t admDatagrams = 0;
    TickTimes total;

    for (int tick = 0; tick < settlingTicks; ++tick)
    {
        tickSettled (instances, sweep);
        renderer.drainUntilQuiet (nothingMoreOnItsWay);
        admTarget.drainUntilQuiet (nothingMoreOnItsWay);
    }

    for (auto _ : state)
    {
        sweep.changeEveryValue (instances);

        if (! instances.awaitDelivery (deliveryLimit))
        {
            state.SkipWithError ("the changes never reached the controller");
            break;
        }

        const auto tickTimes = timedTick (sending);
        state.SetIterationTime (tickTimes.messageThread + tickTimes.sendingThreads);
        total.messageThread += tickTimes.messageThread;
        total.sendingThreads += tickTimes.sendingThreads;

        const auto admSent = admTarget.receiveUntilQuiet (nothingMoreOnItsWay);
        int admMessages = 0;

        for (const auto& datagram : admSent)
            if (OscPacketReader::split (datagram.data(), datagram.size(), messages))
                admMessages += messages.count;

        if (renderer.drainUntilQuiet (nothingMoreOnItsWay) != expected || admMessages != admExpected)
        {
            state.SkipWithError ("a tick did not send one message per changed value on both links");
            break;
        }

        admDatagrams = admSent.size();
    }

    state.counters["instances"] = static_cast<double> (instances.size());
    state.counters["bundling"] = static_cast<double> (adm.bundling ? 1 : 0);
    state.counters["datagrams"] = static_cast<double> (expected);
    state.counters["adm_messages"] = static_cast<double> (admExpected);
    state.counters["adm_datagrams"] = static_cast<double> (admDatagrams);
    state.counters["message_thread_us"] = benchmark::Counter (total.messageThread * 1.0e6, benchmark::Counter::kAvgIterations);
    state.counters["sending_thread_us"] = benchmark::Counter (total.sendingThreads * 1.0e6, benchmark::Counter::kAvgIterations);
}

void sendingBatch (benchmark::State& state)
{
    LoopbackPeer renderer (rendererPort);

    if (! renderer.isBound())
    {
        state.SkipWithError ("the renderer's port is taken");
        return;
    }

    // The datagrams of one tick of 128 instances whose every value changed.
    const ObjectInstances instances (128, ObjectInstances::Timer::stopped);
    ValueSweep sweep;
    const auto datagrams = settle (instances, sweep, renderer)[0];
    std::vector<ByteView> views (datagrams.begin(), datagrams.end());
    const auto batchSize = static_cast<std::size_t> (state.range (0));
    const auto socket = UdpSendingSocket::open (batchSize);
    const BareSender bare (rendererPort);
    const auto destination = SocketAddress::ipv4 (htonl (INADDR_LOOPBACK), rendererPort);
    double bareSeconds = 0.0;

    for (auto _ : state)
    {
        SendingSocket::Outcome outcome;
        state.SetIterationTime (cpuSecondsOf ([&] { outcome = socket->send (destination, views.data(), views.size()); }));
        bareSeconds += cpuSecondsOf ([&] { bare.sendAll (datagrams); });

        if (outcome.sent != datagrams.size() || renderer.drainUntilQuiet (nothingMoreOnItsWay) != 2 * datagrams.size())
        {
            state.SkipWithError ("a datagram was lost");
            break;
        }
    }

    state.counters["datagrams"] = static_cast<double> (datagrams.size());
    state.counters["batch"] = static_cast<double> (batchSize);
    state.counters["bare_sends_us"] = benchmark::Counter (bareSeconds * 1.0e6, benchmark::Counter::kAvgIterations);
}

// Each iteration waits for the board's delivery (10 to 20 ms) before the
// timed tick, so a fixed count keeps the run short; the median of the
// repetitions is the figure.
// clang-format off
BENCHMARK (controllerTick)->ArgName ("instances")->Arg (1)->Arg (8)->Arg (32)->Arg (128)
    ->UseManualTime()->Iterations (40)->Repetitions (5)->ReportAggregatesOnly (true)
    ->Unit (benchmark::kMicrosecond);
BENCHMARK (controllerTickWithAdm)->ArgNames ({ "instances", "bundling" })->Args ({ 8, 0 })->Args ({ 128, 0 })->Args ({ 128, 1 })
    ->UseManualTime()->Iterations (40)->Repetitions (5)->ReportAggregatesOnly (true)
    ->Unit (benchmark::kMicrosecond);
BENCHMARK (sendingBatch)->ArgName ("batch")->Arg (1)->Arg (4)->Arg (16)->Arg (64)->Arg (256)->Arg (1024)
    ->UseManualTime()->Iterations (40)->Repetitions (5)->ReportAggregatesOnly (true)
    ->Unit (benchmark::kMicrosecond);
// clang-format on
} // namespace
