// The session tests' entry point: the process first moves into a network
// namespace of its own with only loopback up (on Windows it checks that
// loopback is all it sees), as its engines bind the report port on every
// interface and side-by-side test programs must not meet there.

#include "NetworkIsolation.h"

#include <gtest/gtest.h>

#include <cstdio>

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);

    // ctest counts this status as skipped; listing the tests needs no namespace.
    constexpr int skipped = 77;

    if (GTEST_FLAG_GET (list_tests))
        return RUN_ALL_TESTS();

    if (! cmachine::isolation::isolateInNetworkOfItsOwn())
    {
        std::perror ("cannot make a private network namespace (these tests need root)");
        return skipped;
    }

    return RUN_ALL_TESTS();
}
