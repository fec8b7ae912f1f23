#pragma once

#include "core/StateRecord.h"

#include <cstddef>

namespace cmachine
{

/** A saved state as the links read it: the record, and the data it heads,
    in which each link finds its own extension (StateExtensions). */
struct RestoredState
{
    StateRecord record;
    const void* data = nullptr;
    std::size_t size = 0;
};

} // namespace cmachine
