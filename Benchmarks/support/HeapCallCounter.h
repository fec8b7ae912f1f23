#pragma once

#include <cstddef>

namespace cmachine::bench
{

/** Counts the calls to malloc, calloc and realloc that the current thread
    makes while it exists: operator new, JUCE's heap blocks and the C library
    all allocate through them. The program's own definitions of those three
    functions report here; link HeapCallCounter.cpp into the program. */
class HeapCallCounter
{
public:
    HeapCallCounter() noexcept;
    ~HeapCallCounter();

    HeapCallCounter (const HeapCallCounter&) = delete;
    HeapCallCounter& operator= (const HeapCallCounter&) = delete;

    std::size_t getCount() const noexcept;
};

} // namespace cmachine::bench
