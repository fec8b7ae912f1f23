/*
 * Runs a thread that wakes every half second and aborts the process when beats stop arriving, the
 * watched counter stands still or the deadline passes. Beats reach that thread through two
 * atomics, while stopLock guards only the stop flag. The destructor sets the flag, wakes the
 * thread and joins it, so whatever the counter callback refers to must live until then.
 */
#include "Watchdog.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace cmachine::soak
{

namespace
{
std::int64_t nowMs() noexcept
{
    return std::chrono::duration_cast<std::chrono::milliseconds> (std::chrono::steady_clock::now().time_since_epoch()).count();
}
} // namespace

// The thread member is declared last, so everything run() reads is built before the thread starts.
Watchdog::Watchdog (std::chrono::seconds overallLimit, std::chrono::seconds silence, Counter watchedCounter)
    : deadline (std::chrono::steady_clock::now() + overallLimit),
      allowedSilence (silence),
      counter (std::move (watchedCounter)),
      lastBeatMs (nowMs()),
      thread ([this] { run(); })
{
}

Watchdog::~Watchdog()
{
    {
        const std::lock_guard<std::mutex> guard (stopLock);
        // Set under the lock, so that the notification cannot fall between the waiting thread's
        // test of the flag and its going to sleep.
        stopping = true;
    }

    stopRequested.notify_all();
    thread.join();
}

void Watchdog::beat (const char* newPhase) noexcept
{
    phase.store (newPhase);
    lastBeatMs.store (nowMs());
}

void Watchdog::run()
{
    auto lastCount = counter();
    auto countMovedMs = nowMs();
    std::unique_lock<std::mutex> guard (stopLock);

    while (! stopRequested.wait_for (guard, std::chrono::milliseconds (500), [this] { return stopping; }))
    {
        const auto now = nowMs();
        const auto silenceMs = std::chrono::duration_cast<std::chrono::milliseconds> (allowedSilence).count();

        // Any change counts as progress; the time of the last change is kept apart from the beats,
        // so either thread can be found stuck while the other still runs.
        if (const auto count = counter(); count != lastCount)
        {
            lastCount = count;
            countMovedMs = now;
        }

        if (now - lastBeatMs.load() > silenceMs)
            bark ("the message thread has stopped");

        if (now - countMovedMs > silenceMs)
            bark ("the audio thread has stopped");

        if (std::chrono::steady_clock::now() > deadline)
            bark ("the run has outlasted its limit");
    }
}

void Watchdog::bark (const char* what) const
{
    std::fprintf (stderr, "WATCHDOG: %s, last phase: %s\n", what, phase.load());
    std::fflush (stderr);
    printEveryThreadsStack();
    std::abort();
}

void Watchdog::printEveryThreadsStack()
{
    // Where each thread waits tells a deadlock from slowness; gdb is there
    // when the machine has it, and the run ends either way.
    const auto command = "gdb -p " + std::to_string (getpid()) + " -batch -ex 'thread apply all bt' >&2 2>/dev/null";

    if (std::system (command.c_str()) != 0)
        std::fprintf (stderr, "WATCHDOG: no stacks (gdb is missing or could not attach)\n");
}

} // namespace cmachine::soak
