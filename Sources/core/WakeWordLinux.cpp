#include "core/WakeWord.h"

#include <climits>
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace cmachine
{

static_assert (sizeof (std::atomic<std::uint32_t>) == sizeof (std::uint32_t) && std::atomic<std::uint32_t>::is_always_lock_free,
               "the kernel waits on the word itself");

namespace
{
std::uint32_t* address (std::atomic<std::uint32_t>& word) noexcept { return reinterpret_cast<std::uint32_t*> (&word); }
} // namespace

const bool WakeWord::sleepsWithoutTimer = true;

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

} // namespace cmachine
