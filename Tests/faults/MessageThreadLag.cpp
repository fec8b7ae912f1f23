#include "MessageThreadLag.h"

#include <algorithm>

namespace cmachine::faults
{

MessageThreadLag::MessageThreadLag()
{
    startTimer (intervalMs);
}

MessageThreadLag::~MessageThreadLag()
{
    stopTimer();
}

double MessageThreadLag::takeLongestGapMs()
{
    // A gap still open counts too: a loop that is stuck right now is late.
    timerCallback();
    const auto longest = longestGapMs;
    longestGapMs = 0.0;
    return longest;
}

void MessageThreadLag::timerCallback()
{
    const auto now = std::chrono::steady_clock::now();
    longestGapMs = std::max (longestGapMs, std::chrono::duration<double, std::milli> (now - last).count());
    last = now;
}

} // namespace cmachine::faults
