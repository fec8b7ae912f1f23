/*
 * Registers with a JUCE processor as a listener and keeps its parameter changes and gestures, in
 * order, until take() fetches them. Callbacks may arrive on other threads than the test's, so both
 * record() and take() hold the lock. The processor must outlive the recorder, whose destructor
 * still calls it.
 */
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <mutex>
#include <utility>
#include <thread>
#include <vector>

namespace cmachine::testing
{

/** Stands where a format's wrapper listens to the processor, and records what
    it would tell the host, with the thread it is told on. */
class HostCallRecorder : public juce::AudioProcessorListener
{
public:
    enum class Kind
    {
        value,
        gestureBegin,
        gestureEnd
    };

    struct Call
    {
        Kind kind;
        int index;
        // Stays 0 for both gesture kinds, which carry no value.
        float value;
        std::thread::id thread;
    };

    explicit HostCallRecorder (juce::AudioProcessor& processorToWatch) : processor (processorToWatch)
    {
        processor.addListener (this);
    }

    ~HostCallRecorder() override { processor.removeListener (this); }

    // The processor keeps a pointer to this very object, and a copy would not be registered.
    HostCallRecorder (const HostCallRecorder&) = delete;
    HostCallRecorder& operator= (const HostCallRecorder&) = delete;

    /** Every call so far, and forgets them. */
    std::vector<Call> take()
    {
        const std::lock_guard<std::mutex> guard (lock);
        // Fetching and emptying happen under one lock, so no call is lost or returned twice.
        return std::exchange (calls, {});
    }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override { record (Kind::value, index, value); }
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override { record (Kind::gestureBegin, index, 0.0f); }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override { record (Kind::gestureEnd, index, 0.0f); }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

private:
    void record (Kind kind, int index, float value)
    {
        const std::lock_guard<std::mutex> guard (lock);
        calls.push_back ({ kind, index, value, std::this_thread::get_id() });
    }

    juce::AudioProcessor& processor;
    std::mutex lock;
    std::vector<Call> calls;
};

} // namespace cmachine::testing
