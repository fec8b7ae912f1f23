#include "link/RendererLiveness.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace cmachine
{

RendererLiveness::RendererLiveness (int tickPeriodMsToCount, int highestObjectNumber)
    : tickPeriodMs (tickPeriodMsToCount),
      objectReportTimes (static_cast<std::size_t> (highestObjectNumber) + 1, 0u)
{
}

void RendererLiveness::startOver()
{
    ticksSinceReceive = counterLimit;
    ticksSinceSend = 0;
}

void RendererLiveness::forgetObjectReports()
{
    std::fill (objectReportTimes.begin(), objectReportTimes.end(), 0u);
}

bool RendererLiveness::noteObjectReport (int objectNumber)
{
    // The number comes from the datagram: only the numbers an instance can
    // have are kept. The counter's 0 means "none"; a report in the one
    // millisecond it reads 0 counts from 1.
    if (objectNumber >= 0 && objectNumber < static_cast<int> (objectReportTimes.size()))
        objectReportTimes[static_cast<std::size_t> (objectNumber)] = std::max (1u, juce::Time::getMillisecondCounter());

    const auto wasAlive = isAlive();
    ticksSinceReceive = 0;
    return ! wasAlive;
}

bool RendererLiveness::countTick()
{
    const auto wasAlive = isAlive();
    ticksSinceReceive = saturatingIncrement (ticksSinceReceive);
    ticksSinceSend = saturatingIncrement (ticksSinceSend);
    return wasAlive && ! isAlive();
}

bool RendererLiveness::isIdle() const noexcept
{
    const auto periodMs = static_cast<std::int64_t> (tickPeriodMs);
    return periodMs * ticksSinceReceive > idleLimitMs || periodMs * ticksSinceSend > idleLimitMs;
}

int RendererLiveness::getMillisecondsSinceReport() const noexcept
{
    // A count that stands at its limit says nothing about when the renderer
    // last reported: it is where every new address starts.
    return ticksSinceReceive >= counterLimit ? noReport : tickPeriodMs * ticksSinceReceive;
}

int RendererLiveness::getMillisecondsSinceObjectReport (int objectNumber) const
{
    if (objectNumber < 0 || objectNumber >= static_cast<int> (objectReportTimes.size()))
        return noReport;

    const auto reported = objectReportTimes[static_cast<std::size_t> (objectNumber)];

    if (reported == 0)
        return noReport;

    // Unsigned subtraction stays right across the counter's wrap.
    const auto elapsed = juce::Time::getMillisecondCounter() - reported;
    return static_cast<int> (std::min<juce::uint32> (elapsed, static_cast<juce::uint32> (std::numeric_limits<int>::max())));
}

bool RendererLiveness::aliveFor (int ticks) const noexcept
{
    return static_cast<std::int64_t> (tickPeriodMs) * ticks < aliveLimitMs;
}

int RendererLiveness::saturatingIncrement (int counter) noexcept
{
    return counter < counterLimit ? counter + 1 : counter;
}

} // namespace cmachine
