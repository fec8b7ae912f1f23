/*
 * Waits with select() for one slice at a time, so the caller has to look at its stop request and
 * wait again after each woken.
 */
#include "link/WakeableWait.h"

#include <winsock2.h>

namespace cmachine
{

WakeableWait::WakeableWait() = default;
WakeableWait::~WakeableWait() = default;

WakeableWait::Outcome WakeableWait::untilReadable (int socketHandle)
{
    const auto handle = static_cast<SOCKET> (socketHandle);
    // select() rewrites the set, so each wait fills a new one.
    fd_set readable;
    FD_ZERO (&readable);
    FD_SET (handle, &readable);
    // The second field is in microseconds: 100 ms gives 100000.
    timeval slice { 0, waitSliceMs * 1000 };
    const auto ready = select (0, &readable, nullptr, nullptr, &slice);

    if (ready < 0)
        return Outcome::failed;

    return ready > 0 ? Outcome::readable : Outcome::woken;
}

// The slice ends every wait: there is nothing to write to.
void WakeableWait::wake() noexcept {}
void WakeableWait::reset() noexcept {}

} // namespace cmachine
