#pragma once

namespace cmachine
{

/** A receiving thread's wait for its socket that sleeps until a datagram
    waits or another thread calls wake(), with no timer to wake it in between.

    On POSIX systems the wait watches a pipe beside the socket, and wake()
    writes into it. Where no such pipe exists (Windows, or when the system had
    no descriptor to spare) the wait ends after a slice of waitSliceMs, so that
    the thread looks at its stop request that often. */
class WakeableWait
{
public:
    WakeableWait();
    ~WakeableWait();

    WakeableWait (const WakeableWait&) = delete;
    WakeableWait& operator= (const WakeableWait&) = delete;

    enum class Outcome
    {
        readable, ///< a datagram waits on the socket
        woken,    ///< wake() was called, or a slice passed
        failed    ///< the socket cannot be waited for any more
    };

    /** Waits for the socket (its raw handle) or for wake(). */
    Outcome untilReadable (int socketHandle);

    /** Ends the wait in progress, or the next one if none is. Any thread. */
    void wake() noexcept;

    /** Forgets the wake-ups so far, before a new thread starts waiting. */
    void reset() noexcept;

    static constexpr int waitSliceMs = 100;

private:
    int wakeRead = -1;
    int wakeWrite = -1;
};

} // namespace cmachine
