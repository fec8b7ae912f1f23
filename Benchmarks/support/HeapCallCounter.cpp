#include "HeapCallCounter.h"

#include <cstdlib>

// The C library's own allocator, under the names glibc exports for programs
// that wrap it.
extern "C" void* __libc_malloc (std::size_t size);
extern "C" void* __libc_calloc (std::size_t count, std::size_t size);
extern "C" void* __libc_realloc (void* memory, std::size_t size);

namespace
{
// Plain thread-locals of the program itself need no allocation to reach,
// so the allocator may use them.
thread_local bool counting = false;
thread_local std::size_t calls = 0;

void note() noexcept
{
    if (counting)
        ++calls;
}
} // namespace

extern "C" void* malloc (std::size_t size) noexcept
{
    note();
    return __libc_malloc (size);
}

extern "C" void* calloc (std::size_t count, std::size_t size) noexcept
{
    note();
    return __libc_calloc (count, size);
}

extern "C" void* realloc (void* memory, std::size_t size) noexcept
{
    note();
    return __libc_realloc (memory, size);
}

namespace cmachine::bench
{

HeapCallCounter::HeapCallCounter() noexcept
{
    calls = 0;
    counting = true;
}

HeapCallCounter::~HeapCallCounter()
{
    counting = false;
}

std::size_t HeapCallCounter::getCount() const noexcept
{
    return calls;
}

} // namespace cmachine::bench
