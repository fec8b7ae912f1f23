#pragma once

#include <string>
#include <vector>

namespace cmachine
{
/** One renderer found by discovery. */
struct RemoteEntry
{
    std::string name;    ///< instance label of the renderer's service, or "no remote"; any bytes the renderer chose
    std::string address; ///< dotted IPv4 address its answer came from
    int port = 0;        ///< port from its SRV record

    /** The addresses of the renderer's host that the same host gave in its A
        and AAAA records for the SRV record's target (a renderer with several
        network cards sends from any of them). */
    std::vector<std::string> hostAddresses {};

    bool operator== (const RemoteEntry& other) const
    {
        return name == other.name && address == other.address && port == other.port && hostAddresses == other.hostAddresses;
    }

    /** The entry a browse reports when no renderer answered. */
    static RemoteEntry noRemote() { return { "no remote", "127.0.0.1", 5341, {} }; }
    bool isNoRemote() const { return *this == noRemote(); }
};
} // namespace cmachine
