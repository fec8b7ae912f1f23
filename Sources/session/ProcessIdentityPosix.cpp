/*
 * Supplies the process's number, random bytes and network tag from Linux system calls and /proc.
 */
#include "session/ProcessIdentity.h"

#include <sys/random.h>
#include <unistd.h>

#include <array>
#include <cctype>
#include <cerrno>

namespace cmachine
{
std::uint32_t ProcessIdentity::processId() noexcept { return static_cast<std::uint32_t> (getpid()); }

bool ProcessIdentity::fillRandom (std::uint8_t* bytes, std::size_t count) noexcept
{
    // getrandom() may give fewer bytes than asked or be interrupted by a signal, so the loop goes
    // on from what is filled.
    for (std::size_t filled = 0; filled < count;)
    {
        const auto got = getrandom (bytes + filled, count - filled, 0);

        if (got < 0 && errno != EINTR)
            return false;

        if (got > 0)
            filled += static_cast<std::size_t> (got);
    }

    return true;
}

std::string ProcessIdentity::networkTag()
{
    // The link reads "net:[4026531992]": the namespace's inode number.
    std::array<char, 64> target {};
    // readlink() adds no terminator and returns -1 on failure; the loop below then never runs and
    // the tag is empty. The link above gives "net4026531992".
    const auto length = readlink ("/proc/self/ns/net", target.data(), target.size() - 1);
    std::string digits;

    for (ssize_t index = 0; index < length; ++index)
        if (std::isdigit (static_cast<unsigned char> (target[static_cast<std::size_t> (index)])))
            digits += target[static_cast<std::size_t> (index)];

    return digits.empty() ? std::string() : "net" + digits;
}
} // namespace cmachine
