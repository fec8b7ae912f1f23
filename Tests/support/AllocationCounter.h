#pragma once

#include <cstddef>

namespace cmachine::testing
{

/** Counts the heap allocations made by the current thread while it exists.
    The program's global operator new reports to it; link AllocationCounter.cpp
    into the test binary to install that operator. */
class AllocationCounter
{
public:
    AllocationCounter() noexcept;
    ~AllocationCounter();

    AllocationCounter (const AllocationCounter&) = delete;
    AllocationCounter& operator= (const AllocationCounter&) = delete;

    std::size_t getCount() const noexcept;
};

} // namespace cmachine::testing
