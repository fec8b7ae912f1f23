#pragma once

#include "ObjectInstances.h"

#include <atomic>
#include <chrono>

namespace cmachine::bench
{

/** Counts the position reports that the instances applied: every change of an
    instance's "x", and when the latest one happened. A report that is lost
    or dropped changes nothing, so it is not counted. */
class AppliedPositionCounter : private juce::AudioProcessorParameter::Listener
{
public:
    explicit AppliedPositionCounter (const ObjectInstances& instances);
    ~AppliedPositionCounter() override;

    AppliedPositionCounter (const AppliedPositionCounter&) = delete;
    AppliedPositionCounter& operator= (const AppliedPositionCounter&) = delete;

    std::size_t getCount() const noexcept { return count.load(); }
    std::chrono::steady_clock::time_point getLatest() const;

private:
    void parameterValueChanged (int index, float newValue) override;
    void parameterGestureChanged (int index, bool gestureIsStarting) override;

    const ObjectInstances& instances;
    std::atomic<std::size_t> count { 0 };
    std::atomic<std::chrono::steady_clock::rep> latest { 0 };
};

} // namespace cmachine::bench
