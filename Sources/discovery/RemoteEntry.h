#pragma once

#include <string>

namespace cmachine
{
/** One renderer found by discovery. */
struct RemoteEntry
{
    std::string name;    ///< instance label of the renderer's service, or "no remote"
    std::string address; ///< dotted IPv4 address its answer came from
    int port = 0;        ///< port from its SRV record

    bool operator== (const RemoteEntry& other) const
    {
        return name == other.name && address == other.address && port == other.port;
    }

    /** The entry a browse reports when no renderer answered. */
    static RemoteEntry noRemote()            { return { "no remote", "127.0.0.1", 5341 }; }
    bool isNoRemote() const                  { return *this == noRemote(); }
};
} // namespace cmachine
