#pragma once

#include "Ipv4Endpoint.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace cmachine::standin
{
/** The renderer's OSC socket: UDP on one port of every local IPv4 address.

    The port is bound without address reuse, so that a second program on the
    same port is refused instead of sharing the plug-ins' messages with it. */
class UdpEndpoint
{
public:
    struct Datagram
    {
        std::vector<std::uint8_t> bytes;
        Ipv4Endpoint sender;
    };

    /** Throws std::system_error when the port cannot be bound. */
    explicit UdpEndpoint (std::uint16_t port);
    ~UdpEndpoint();

    UdpEndpoint (const UdpEndpoint&) = delete;
    UdpEndpoint& operator= (const UdpEndpoint&) = delete;

    /** Waits up to timeoutMs for a datagram; false on time-out and when a
        signal interrupted the wait. */
    bool waitReadable (int timeoutMs) const;

    /** The next waiting datagram, without waiting. */
    std::optional<Datagram> receive() const;

    bool sendTo (const std::vector<std::uint8_t>& bytes, const Ipv4Endpoint& destination) const;

private:
    int handle = -1;
};
} // namespace cmachine::standin
