#pragma once

#include <atomic>
#include <cstdint>

namespace cmachine
{

/** A word that threads sleep on until another thread bumps it, with no
    timer: where the platform offers a futex (Linux), sleeping costs nothing
    until the bump, and bumping neither locks nor allocates, so the audio
    thread may bump. It makes a system call only while a thread sleeps.

    No bump is ever lost: a bump after the sleeper's last look at its
    condition ends the sleep at once. Every sleeper wakes at a bump.

    Elsewhere sleepsWithoutTimer is false and the caller must wait with a
    timeout of its own. Trivially destructible, so that a static one outlives
    every thread that might bump it. Each platform's sleep is a unit of its
    own (WakeWordLinux.cpp, WakeWordPortable.cpp). */
class WakeWord
{
public:
    static const bool sleepsWithoutTimer;

    /** Sleeps until the next bump, if quiet() says so once this thread counts
        as a sleeper; returns at once otherwise. */
    template <typename Quiet>
    void sleepIf (Quiet&& quiet) noexcept
    {
        sleepers.fetch_add (1);
        const auto seen = word.load();

        if (quiet())
            sleepUnlessBumpedSince (seen);

        sleepers.fetch_sub (1);
    }

    void bump() noexcept
    {
        word.fetch_add (1);

        if (sleepers.load() > 0)
            wakeAll();
    }

private:
    void sleepUnlessBumpedSince (std::uint32_t seen) noexcept;
    void wakeAll() noexcept;

    std::atomic<std::uint32_t> word { 0 };
    std::atomic<int> sleepers { 0 };
};

} // namespace cmachine
