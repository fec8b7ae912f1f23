#pragma once

#include <chrono>
#include <cstdint>
#include <vector>

namespace cmachine::bench
{

using Datagram = std::vector<std::uint8_t>;

/** A UDP socket on 127.0.0.1 standing in for the renderer or for a sender to
    the plug-in. Its receive buffer is raised far above the default, so that
    one tick's worth of datagrams from 128 instances waits in it whole. */
class LoopbackPeer
{
public:
    /** Binds to the port on 127.0.0.1; port 0 lets the system choose. */
    explicit LoopbackPeer (std::uint16_t port);
    ~LoopbackPeer();

    LoopbackPeer (const LoopbackPeer&) = delete;
    LoopbackPeer& operator= (const LoopbackPeer&) = delete;

    bool isBound() const noexcept { return bound; }

    /** Every datagram that arrives until the socket stays quiet for the given time. */
    std::vector<Datagram> receiveUntilQuiet (std::chrono::milliseconds quiet);

    /** Like receiveUntilQuiet(), counting the datagrams instead of keeping them. */
    std::size_t drainUntilQuiet (std::chrono::milliseconds quiet);

    /** The next datagram within the limit, or an empty one; the steady clock's
        time of its arrival goes to arrivedAt. */
    Datagram receiveOne (std::chrono::milliseconds limit, std::chrono::steady_clock::time_point& arrivedAt);

    /** Sends to the port on 127.0.0.1; true when the whole datagram left. */
    bool sendTo (std::uint16_t port, const std::uint8_t* bytes, std::size_t size) const;

    static constexpr int receiveBufferBytes = 64 * 1024 * 1024;

private:
    bool waitReadable (std::chrono::milliseconds limit) const;

    int descriptor = -1;
    bool bound = false;
    Datagram buffer;
};

} // namespace cmachine::bench
