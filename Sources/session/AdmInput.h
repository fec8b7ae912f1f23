#pragma once

#include "session/SourceFilter.h"

#include <cstdint>

namespace cmachine
{
/** A process's ADM-OSC input as the processes of a computer tell each other
    of it: the port it listens on (0 while ADM-OSC is off), whom it takes
    datagrams from, and whether it holds the port itself. One process of the
    computer holds each port in use and relays what arrives there to the
    others that listen on it, each one what its sources accept. */
struct AdmInput
{
    std::uint16_t port = 0;
    bool holdsPort = false;
    SourceFilter sources;

    bool operator== (const AdmInput& other) const noexcept
    {
        return port == other.port && holdsPort == other.holdsPort && sources == other.sources;
    }

    bool operator!= (const AdmInput& other) const noexcept { return ! (*this == other); }
};
} // namespace cmachine
