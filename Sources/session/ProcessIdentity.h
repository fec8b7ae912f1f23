#pragma once

#include "session/SipHash.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace cmachine
{
/** What a process of the session is known by, and the secrets it makes:
    the system's number for it, and random tokens and keys from the system's
    own generator of secrets (getrandom, BCryptGenRandom), never from a
    generator that could be guessed. */
class ProcessIdentity
{
public:
    static std::uint32_t processId() noexcept;

    /** A token that names this run of the process in the session; never 0.
        No secret: from the clock and the process's number when the system's
        generator fails. */
    static std::uint64_t newToken() noexcept;

    /** A new key for the session's messages; nothing when the system's
        generator fails, since a key that could be guessed is none. */
    static std::optional<SipHash::Key> newKey() noexcept;

    /** The network namespace the process runs in, as a short tag for file
        names: processes in different namespaces have different loopbacks,
        so each namespace has a session of its own. Empty where the system
        has none. */
    static std::string networkTag();

private:
    /** Fills the bytes from the system's generator of secrets; false when it cannot. */
    static bool fillRandom (std::uint8_t* bytes, std::size_t count) noexcept;
};
} // namespace cmachine
