/*
 * Supplies the process's number and random bytes from Windows itself.
 */
#include "session/ProcessIdentity.h"

#include <windows.h>
#include <bcrypt.h>

namespace cmachine
{
std::uint32_t ProcessIdentity::processId() noexcept { return static_cast<std::uint32_t> (GetCurrentProcessId()); }

bool ProcessIdentity::fillRandom (std::uint8_t* bytes, std::size_t count) noexcept
{
    // The null algorithm handle is valid only with this flag; status 0 means success.
    return BCryptGenRandom (nullptr, bytes, static_cast<ULONG> (count), BCRYPT_USE_SYSTEM_PREFERRED_RNG) == 0;
}

std::string ProcessIdentity::networkTag() { return {}; }
} // namespace cmachine
