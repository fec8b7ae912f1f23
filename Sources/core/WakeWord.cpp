#include "core/WakeWord.h"

#if defined(__linux__)
#include <climits>
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace cmachine
{

#if defined(__linux__)
static_assert (sizeof (std::atomic<std::uint32_t>) == sizeof (std::uint32_t) && std::atomic<std::uint32_t>::is_always_lock_free,
               "the kernel waits on the word itself");

namespace
{
std::uint32_t* address (std::atomic<std::uint32_t>& word) noexcept { return reinterpret_cast<std::uint32_t*> (&word); }
} // namespace

void WakeWord::sleepUnlessBumpedSince (std::uint32_t seen) noexcept
{
    // Returns at once when the word is no longer what was seen; a signal or a
    // spurious return only makes the caller look once more.
    syscall (SYS_futex, address (word), FUTEX_WAIT_PRIVATE, seen, nullptr, nullptr, 0);
}

void WakeWord::wakeAll() noexcept
{
    syscall (SYS_futex, address (word), FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr, 0);
}
#else
// The callers wait with a timeout of their own (sleepsWithoutTimer).
void WakeWord::sleepUnlessBumpedSince (std::uint32_t) noexcept {}
void WakeWord::wakeAll() noexcept {}
#endif

} // namespace cmachine
