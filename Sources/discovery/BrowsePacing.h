#pragma once

#include <chrono>
#include <optional>

namespace cmachine
{
/** When the discovery handler may browse again.

    Every computer that browses the network asks for the plug-in's type, and
    each question asks the handler to browse for renderers. However many ask,
    browses start at least interval apart: a question that comes sooner is
    answered by one browse at the end of the interval. Not thread-safe: its
    owner guards it. */
class BrowsePacing
{
public:
    using Clock = std::chrono::steady_clock;

    explicit BrowsePacing (Clock::duration intervalToUse) : interval (intervalToUse) {}

    /** The earliest time a browse asked for at now may start. */
    Clock::time_point earliestStart (Clock::time_point now) const;

    void noteStart (Clock::time_point start) { lastStart = start; }

private:
    Clock::duration interval;
    std::optional<Clock::time_point> lastStart;
};
} // namespace cmachine
