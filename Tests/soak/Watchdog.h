#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

namespace cmachine::soak
{

/** Ends the process when a run stops making progress, so that a deadlock fails
    the run instead of hanging it: when the message thread has not reported
    for the allowed silence, when a watched counter (the audio thread's cycles)
    stands still that long, or when the whole run outlasts its limit. It names
    the phase the message thread reported last. */
class Watchdog
{
public:
    using Counter = std::function<std::uint64_t()>;

    Watchdog (std::chrono::seconds overallLimit, std::chrono::seconds allowedSilence, Counter watchedCounter);
    ~Watchdog();

    Watchdog (const Watchdog&) = delete;
    Watchdog& operator= (const Watchdog&) = delete;

    /** The message thread is alive and doing what the text says (a literal). */
    void beat (const char* phase) noexcept;

private:
    void run();
    [[noreturn]] void bark (const char* what) const;
    static void printEveryThreadsStack();

    const std::chrono::steady_clock::time_point deadline;
    const std::chrono::seconds allowedSilence;
    const Counter counter;
    std::atomic<const char*> phase { "starting" };
    std::atomic<std::int64_t> lastBeatMs;
    std::mutex stopLock;
    std::condition_variable stopRequested;
    bool stopping = false;
    std::thread thread;
};

} // namespace cmachine::soak
