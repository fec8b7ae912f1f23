#pragma once

#include <juce_events/juce_events.h>

#include <chrono>

namespace cmachine::testing
{

/** Runs the message loop in short slices until the condition holds or the
    time runs out; returns the condition's last value. Codes reach a change
    board 1 to 20 ms after their post and OSC messages arrive through the
    message loop, so tests wait for what they expect instead of sleeping. */
template <typename Condition>
bool waitUntil (Condition&& condition, std::chrono::milliseconds limit = std::chrono::seconds (3))
{
    const auto deadline = std::chrono::steady_clock::now() + limit;

    while (! condition())
    {
        if (std::chrono::steady_clock::now() >= deadline)
            return condition();

        juce::MessageManager::getInstance()->runDispatchLoopUntil (2);
    }

    return true;
}

} // namespace cmachine::testing
