/*
 * Holds the process-wide counter behind note() and current(), starting at zero.
 */
#include "core/TickActivity.h"

namespace cmachine
{

std::atomic<std::uint64_t> TickActivity::count { 0 };

} // namespace cmachine
