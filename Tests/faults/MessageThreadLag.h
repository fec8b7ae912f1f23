#pragma once

#include <juce_events/juce_events.h>

#include <chrono>

namespace cmachine::faults
{

/** How late the message thread runs: a timer asks for a callback every 20 ms
    and keeps the longest gap between two callbacks since the last reading. A
    message thread buried under incoming traffic shows here first, as the
    controller's own 50 ms tick rides on the same loop. */
class MessageThreadLag : private juce::Timer
{
public:
    MessageThreadLag();
    ~MessageThreadLag() override;

    /** The longest gap since the last call, in milliseconds. */
    double takeLongestGapMs();

    static constexpr int intervalMs = 20;

private:
    void timerCallback() override;

    std::chrono::steady_clock::time_point last = std::chrono::steady_clock::now();
    double longestGapMs = 0.0;
};

} // namespace cmachine::faults
