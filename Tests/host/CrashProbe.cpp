// A test program like the others, whose one test crashes: it reads through a
// null pointer, which the compiler cannot see as one.

#include <gtest/gtest.h>

TEST (CrashProbe, ReadsThroughANullPointer)
{
    const int* volatile nowhere = nullptr;
    EXPECT_EQ (*nowhere, 0);
}
