#include "link/WakeableWait.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace cmachine
{

WakeableWait::WakeableWait()
{
    int ends[2];

    if (pipe (ends) != 0)
        return;

    for (const auto end : ends)
    {
        fcntl (end, F_SETFL, fcntl (end, F_GETFL) | O_NONBLOCK);
        fcntl (end, F_SETFD, FD_CLOEXEC);
    }

    wakeRead = ends[0];
    wakeWrite = ends[1];
}

WakeableWait::~WakeableWait()
{
    if (wakeRead >= 0)
    {
        close (wakeRead);
        close (wakeWrite);
    }
}

WakeableWait::Outcome WakeableWait::untilReadable (int socketHandle)
{
    pollfd watched[] = { { socketHandle, POLLIN, 0 }, { wakeRead, POLLIN, 0 } };
    const auto count = wakeRead >= 0 ? 2u : 1u;
    const auto timeoutMs = wakeRead >= 0 ? -1 : waitSliceMs;
    int ready = 0;

    do
        ready = poll (watched, count, timeoutMs);
    while (ready < 0 && errno == EINTR);

    if (ready < 0 || (watched[0].revents & POLLNVAL) != 0)
        return Outcome::failed;

    // A stop wins over what waits on the socket. The wake-up is used up here,
    // so that the pipe does not keep every later wait from sleeping.
    if (ready == 0 || watched[1].revents != 0)
    {
        reset();
        return Outcome::woken;
    }

    return Outcome::readable;
}

void WakeableWait::wake() noexcept
{
    // A full pipe holds a wake-up already.
    const char byte = 1;

    if (wakeWrite >= 0)
    {
        [[maybe_unused]] const auto written = write (wakeWrite, &byte, 1);
    }
}

void WakeableWait::reset() noexcept
{
    char bytes[64];

    if (wakeRead >= 0)
        while (read (wakeRead, bytes, sizeof (bytes)) > 0)
            continue;
}

} // namespace cmachine
