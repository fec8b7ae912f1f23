// One tick of the controller with 1, 8, 32 and 128 instances whose every value
// changed, sending real UDP to a socket on loopback in the renderer's place;
// beside it, in the same iteration, bare sendto calls sending the datagrams
// of the tick two iterations before, byte for byte what this tick sends (the
// values alternate between two sets). Which of the two goes first alternates
// too, so that neither always meets caches warmed by the other. Both are timed
// in the CPU time of the thread that sends (loopback delivers to the receiving
// socket within the send call), so that other programs on the machine
// lengthen neither.
//
// The same tick with ADM-OSC on as well, at 8 and 128 instances: every changed
// position, level, layer switch and width also goes to an ADM-OSC target on
// loopback (5 more messages per instance), timed the same way; at 128
// instances also with bundling on, where those messages go out in bundles of
// one network packet. The counters give the ADM-OSC datagrams of one tick and
// the messages they carried.

#include "BareSender.h"
#include "LoopbackPeer.h"
#include "ObjectInstances.h"
#include "ThreadCpuClock.h"
#include "ValueSweep.h"

#include "link/AdmSettings.h"
#include "link/OscPacketReader.h"

#include <benchmark/benchmark.h>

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

// Loopback hands a datagram to the receiving socket within sendto, so what a
// tick sent is all there when it returns.
constexpr auto nothingMoreOnItsWay = std::chrono::milliseconds (0);

// Past the repeated object request (46 ticks) and the first master level
// notifications that an instance swallows, every tick sends the same set.
constexpr int settlingTicks = 50;

using TickDatagrams = std::array<std::vector<Datagram>, 2>;

/** Ticks until every tick sends the same set, and keeps the datagrams of the
    last two ticks, one of each set of values. */
TickDatagrams settle (const ObjectInstances& instances, ValueSweep& sweep, LoopbackPeer& renderer)
{
    TickDatagrams last;

    for (int tick = 0; tick < settlingTicks; ++tick)
    {
        sweep.changeEveryValue (instances);
        instances.awaitDelivery (deliveryLimit);
        ObjectInstances::controller().timerCallback();
        last[static_cast<std::size_t> (tick % 2)] = renderer.receiveUntilQuiet (nothingMoreOnItsWay);
    }

    return last;
}

template <typename Work>
double cpuSecondsOf (Work&& work)
{
    const auto start = ThreadCpuClock::now();
    work();
    return ThreadCpuClock::now() - start;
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
    const auto expected = static_cast<std::size_t> (ValueSweep::datagramsPerInstance * instances.size());
    ValueSweep sweep;
    auto sameAsThisTick = settle (instances, sweep, renderer);
    double bareSeconds = 0.0;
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
        double tickSeconds = 0.0;
        std::size_t bareArrived = 0;
        std::vector<Datagram> tickSent;

        const auto sendBare = [&] {
            bareSeconds += cpuSecondsOf ([&] { bare.sendAll (datagrams); });
            bareArrived = renderer.drainUntilQuiet (nothingMoreOnItsWay);
        };

        const auto tick = [&] {
            tickSeconds = cpuSecondsOf ([] { ObjectInstances::controller().timerCallback(); });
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

        state.SetIterationTime (tickSeconds);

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

    const auto expected = static_cast<std::size_t> (ValueSweep::datagramsPerInstance * instances.size());
    const auto admExpected = admMessagesPerInstance * instances.size();
    ValueSweep sweep;
    OscPacketReader::Messages messages;
    std::size_t admDatagrams = 0;

    for (int tick = 0; tick < settlingTicks; ++tick)
    {
        sweep.changeEveryValue (instances);
        instances.awaitDelivery (deliveryLimit);
        ObjectInstances::controller().timerCallback();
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

        state.SetIterationTime (cpuSecondsOf ([] { ObjectInstances::controller().timerCallback(); }));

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
// clang-format on
} // namespace
