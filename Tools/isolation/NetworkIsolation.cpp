#include "NetworkIsolation.h"

#include <dirent.h>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>

namespace cmachine::isolation
{

namespace
{
bool sameFile (const struct stat& a, const struct stat& b)
{
    return a.st_ino == b.st_ino && a.st_dev == b.st_dev;
}

// A namespace made with "ip netns add" is named by a file under /run/netns.
bool isNamedTestNamespace (const struct stat& own)
{
    auto* directory = opendir ("/run/netns");

    if (directory == nullptr)
        return false;

    auto found = false;

    while (const auto* entry = readdir (directory))
    {
        struct stat named
        {};
        const auto path = std::string ("/run/netns/") + entry->d_name;
        found = found || (entry->d_name[0] != '.' && stat (path.c_str(), &named) == 0 && sameFile (own, named));
    }

    closedir (directory);
    return found;
}

// The machine's namespace is the one of process 1. When neither that nor a
// test namespace's name can be read, the process is assumed to share it.
bool sharesMachineNamespace()
{
    struct stat own
    {
    }, machine {};

    if (stat ("/proc/self/ns/net", &own) != 0)
        return true;

    if (isNamedTestNamespace (own))
        return false;

    if (stat ("/proc/1/ns/net", &machine) != 0)
        return true;

    return sameFile (own, machine);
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
    return ! sharesMachineNamespace() || isolateInNetworkOfItsOwn();
}

bool isolateInNetworkOfItsOwn()
{
    if (unshare (CLONE_NEWNET) != 0 && unshare (CLONE_NEWUSER | CLONE_NEWNET) != 0)
        return false;

    return bringLoopbackUp();
}

} // namespace cmachine::isolation
