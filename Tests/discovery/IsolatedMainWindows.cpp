// Test entry point for tests that open mDNS sockets, in the Windows build. A
// Windows process cannot leave the machine's network by itself; the tests run
// only when the network they see is the loopback interface alone, as in the
// network namespace that the test run starts Wine in.

#include "NetworkIsolation.h"

#include <gtest/gtest.h>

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

    return RUN_ALL_TESTS();
}
