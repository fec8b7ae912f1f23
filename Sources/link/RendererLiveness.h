#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace cmachine
{

/** Whether the renderer answers, counted in the controller's ticks: how long
    since it last reported an object and since the link last sent, each up to
    a limit where counting stops, and when it last reported each object
    number an instance can have.

    The renderer counts as alive while it reported within aliveLimitMs, and
    the link as idle once it neither heard nor sent for idleLimitMs.

    Guarded by the controller's link lock. */
class RendererLiveness
{
public:
    RendererLiveness (int tickPeriodMs, int highestObjectNumber);

    /** Nothing heard since now, and nothing sent yet. */
    void startOver();

    /** Forgets when each object was reported, as for a new renderer. */
    void forgetObjectReports();

    /** The renderer reported this object; returns whether that brought the
        link to life. */
    bool noteObjectReport (int objectNumber);

    /** A datagram reached the link's socket. */
    void noteSent() noexcept { ticksSinceSend = 0; }

    /** One more tick; returns whether the renderer just fell silent. */
    bool countTick();

    bool isAlive() const noexcept { return aliveFor (ticksSinceReceive); }
    bool isIdle() const noexcept;

    /** Since the renderer last reported any object: noReport when it has not
        since startOver(). */
    int getMillisecondsSinceReport() const noexcept;

    /** Since the renderer last reported an object with this number: noReport
        when it has not since the numbers were forgotten. */
    int getMillisecondsSinceObjectReport (int objectNumber) const;

    static constexpr int noReport = -1;
    static constexpr int aliveLimitMs = 5000;
    static constexpr int idleLimitMs = 1500;
    static constexpr int counterLimit = 65535;

private:
    bool aliveFor (int ticks) const noexcept;
    static int saturatingIncrement (int counter) noexcept;

    const int tickPeriodMs;
    int ticksSinceReceive = counterLimit;
    int ticksSinceSend = 0;
    // When the renderer last reported each object number, on the millisecond
    // counter; 0 for none.
    std::vector<juce::uint32> objectReportTimes;
};

} // namespace cmachine
