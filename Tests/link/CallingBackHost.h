#pragma once

#include "link/CController.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <chrono>
#include <future>
#include <vector>

namespace cmachine::testing
{

/** A host that, from its notification of a parameter's change or gesture,
    waits for a thread of its own that asks the plug-in for something under
    the link's lock: the renderer's address, as a host's state thread does
    when it saves the session. A plug-in that tells the host while it holds
    that lock keeps the thread waiting; the host gives up after a while and
    counts a stall, where a real host would hang. */
class CallingBackHost : private juce::AudioProcessorParameter::Listener
{
public:
    explicit CallingBackHost (juce::AudioProcessorParameter& parameterToWatch) : parameter (parameterToWatch)
    {
        parameter.addListener (this);
    }

    ~CallingBackHost() override { parameter.removeListener (this); }

    CallingBackHost (const CallingBackHost&) = delete;
    CallingBackHost& operator= (const CallingBackHost&) = delete;

    int getCallBacks() const noexcept { return callBacks.load(); }
    int getStalls() const noexcept { return stalls.load(); }

    static constexpr std::chrono::seconds patience { 2 };

private:
    void parameterValueChanged (int, float) override { callBack(); }
    void parameterGestureChanged (int, bool) override { callBack(); }

    void callBack()
    {
        ++callBacks;
        auto answer = std::async (std::launch::async, [] { return CController::getInstance()->getRendererAddress(); });

        if (answer.wait_for (patience) != std::future_status::ready)
            ++stalls;

        // Kept, not waited for here: a thread still waiting for the lock gets
        // it once the plug-in lets go, after this notification.
        answers.push_back (std::move (answer));
    }

    juce::AudioProcessorParameter& parameter;
    std::atomic<int> callBacks { 0 }, stalls { 0 };
    std::vector<std::future<juce::String>> answers;
};

} // namespace cmachine::testing
