#include "core/WakeWord.h"

namespace cmachine
{

// Without a futex the callers wait with a timeout of their own.
const bool WakeWord::sleepsWithoutTimer = false;

void WakeWord::sleepUnlessBumpedSince (std::uint32_t) noexcept {}
void WakeWord::wakeAll() noexcept {}

} // namespace cmachine
