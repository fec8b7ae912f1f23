#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace cmachine
{

/** One look-up of a host name's IPv4 address that the system's resolver works
    on while its caller goes on: the caller asks how it stands (poll), never
    waits for it, and may drop it at any time, also while a name server that
    never answers holds it.

    A thread of the look-up's own runs the system's blocking look-up
    (getaddrinfo); a look-up dropped before its end lets its thread finish
    alone, and keeps the plug-in's module loaded until then (on Windows the
    thread gives up the module as its last act; elsewhere the module stays
    loaded for the rest of the process), so that a host may unload the
    plug-in meanwhile. */
class HostLookup
{
public:
    virtual ~HostLookup() = default;

    /** Starts looking the name up; nothing when the system would not. */
    static std::unique_ptr<HostLookup> start (const std::string& hostName);

    /** What starts look-ups: start(), or in tests a fake. */
    using Starter = std::function<std::unique_ptr<HostLookup> (const std::string&)>;

    enum class Outcome
    {
        pending,
        found,
        failed
    };

    virtual Outcome poll() = 0;

    /** The first IPv4 address found, in network byte order; for found only. */
    virtual std::uint32_t getAddress() const = 0;
};

} // namespace cmachine
