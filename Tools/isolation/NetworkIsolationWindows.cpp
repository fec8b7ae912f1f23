#include "NetworkIsolation.h"

#include <winsock2.h>
#include <iphlpapi.h>

#include <vector>

// Windows has no network namespaces. The Windows build runs its tests under
// Wine, which the test run starts inside a Linux network namespace with only
// the loopback interface; what the process can check is that the network it
// sees is that one. On a machine with a real network nothing isolates it.

namespace cmachine::isolation
{

namespace
{
constexpr ULONG initialBufferSize = 16 * 1024;
constexpr int maxAttempts = 4;
} // namespace

bool isolateFromMachineNetwork()
{
    constexpr ULONG flags = GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST | GAA_FLAG_SKIP_DNS_SERVER;
    ULONG size = initialBufferSize;
    std::vector<unsigned char> buffer;
    ULONG result = ERROR_BUFFER_OVERFLOW;

    for (int attempt = 0; attempt < maxAttempts && result == ERROR_BUFFER_OVERFLOW; ++attempt)
    {
        buffer.assign (size, 0);
        result = GetAdaptersAddresses (AF_UNSPEC, flags, nullptr, reinterpret_cast<IP_ADAPTER_ADDRESSES*> (buffer.data()), &size);
    }

    if (result == ERROR_NO_DATA)
        return true;

    if (result != NO_ERROR)
        return false;

    for (auto* adapter = reinterpret_cast<const IP_ADAPTER_ADDRESSES*> (buffer.data()); adapter != nullptr; adapter = adapter->Next)
        if (adapter->IfType != IF_TYPE_SOFTWARE_LOOPBACK)
            return false;

    return true;
}

bool isolateInNetworkOfItsOwn()
{
    return isolateFromMachineNetwork();
}

} // namespace cmachine::isolation
