// Test entry point for tests that open mDNS sockets, in the Windows build. A
// Windows process cannot leave the machine's network by itself; the tests run
// only when the network they see is the loopback interface alone, as in the
// network namespace that the test run starts Wine in.

#include "NetworkIsolation.h"

#include <gtest/gtest.h>

#include <winsock2.h>

#include <cstdio>

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);

    if (! cmachine::isolation::isolateFromMachineNetwork())
    {
        std::fprintf (stderr, "these tests see a network besides the loopback interface; "
                              "run them under Wine inside a network namespace (unshare -n)\n");
        return 1;
    }

    // The engine expects the process to have started Windows sockets.
    WSADATA winsock {};

    if (WSAStartup (MAKEWORD (2, 2), &winsock) != 0)
    {
        std::fprintf (stderr, "cannot start Windows sockets\n");
        return 1;
    }

    const auto result = RUN_ALL_TESTS();
    WSACleanup();
    return result;
}
