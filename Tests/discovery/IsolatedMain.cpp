// Test entry point for tests that open mDNS sockets: it first moves the
// process into a network namespace of its own, with only the loopback
// interface up, so that no packet can reach a real network.

#include <gtest/gtest.h>

#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <thread>

namespace
{
bool bringLoopbackUp()
{
    const int control = socket (AF_INET, SOCK_DGRAM, 0);

    if (control < 0)
        return false;

    ifreq request {};
    std::strncpy (request.ifr_name, "lo", IFNAMSIZ - 1);
    bool up = ioctl (control, SIOCGIFFLAGS, &request) == 0;

    if (up)
    {
        request.ifr_flags = static_cast<short> (request.ifr_flags | IFF_UP);
        up = ioctl (control, SIOCSIFFLAGS, &request) == 0;
    }

    close (control);
    return up;
}
} // namespace

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);

    // ctest counts this status as skipped.
    constexpr int skipped = 77;

    if (unshare (CLONE_NEWNET) != 0)
    {
        const bool notPermitted = errno == EPERM;
        std::perror ("cannot make a private network namespace (these tests need root)");
        return notPermitted ? skipped : 1;
    }

    if (! bringLoopbackUp())
    {
        std::perror ("cannot bring up the loopback interface");
        return 1;
    }

    // A sanitizer runtime may start a thread of its own with the first thread
    // of the process; start that now, so that thread counts in the tests see
    // only the threads of the code under test.
    std::thread ([] {}).join();

    return RUN_ALL_TESTS();
}
