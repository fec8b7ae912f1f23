/*
 * Makes the session's tokens and keys from fillRandom(), which each platform supplies.
 */
#include "session/ProcessIdentity.h"

#include <chrono>

namespace cmachine
{
std::uint64_t ProcessIdentity::newToken() noexcept
{
    std::uint64_t token = 0;

    // The process's number is mixed in last, so two processes that read the same clock count still
    // get different tokens.
    if (! fillRandom (reinterpret_cast<std::uint8_t*> (&token), sizeof (token)))
        token = static_cast<std::uint64_t> (std::chrono::steady_clock::now().time_since_epoch().count()) * 0x9e3779b97f4a7c15ull ^ processId();

    return token != 0 ? token : 1;
}

std::optional<SipHash::Key> ProcessIdentity::newKey() noexcept
{
    SipHash::Key key {};

    if (! fillRandom (key.data(), key.size()))
        return std::nullopt;

    return key;
}
} // namespace cmachine
