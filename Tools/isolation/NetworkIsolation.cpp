#include "NetworkIsolation.h"

#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

namespace cmachine::isolation
{

namespace
{
// The machine's namespace is the one of process 1. When that cannot be read
// (not root), the process is assumed to share it.
bool sharesMachineNamespace()
{
    struct stat own {}, machine {};

    if (stat ("/proc/self/ns/net", &own) != 0 || stat ("/proc/1/ns/net", &machine) != 0)
        return true;

    return own.st_ino == machine.st_ino && own.st_dev == machine.st_dev;
}

bool bringLoopbackUp()
{
    const auto fd = socket (AF_INET, SOCK_DGRAM, 0);

    if (fd < 0)
        return false;

    ifreq request {};
    std::strncpy (request.ifr_name, "lo", IFNAMSIZ - 1);
    auto ok = ioctl (fd, SIOCGIFFLAGS, &request) == 0;

    if (ok)
    {
        request.ifr_flags = static_cast<short> (request.ifr_flags | IFF_UP | IFF_RUNNING);
        ok = ioctl (fd, SIOCSIFFLAGS, &request) == 0;
    }

    close (fd);
    return ok;
}
} // namespace

bool isolateFromMachineNetwork()
{
    if (! sharesMachineNamespace())
        return true;

    if (unshare (CLONE_NEWNET) != 0 && unshare (CLONE_NEWUSER | CLONE_NEWNET) != 0)
        return false;

    return bringLoopbackUp();
}

} // namespace cmachine::isolation
