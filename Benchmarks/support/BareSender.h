#pragma once

#include "LoopbackPeer.h"

#include <cstdint>
#include <vector>

namespace cmachine::bench
{

/** The least a program can do to send datagrams: one UDP socket, set up as
    JUCE sets up its own (64 KiB buffers, broadcast allowed), and one sendto
    call per datagram to a port on 127.0.0.1 resolved beforehand. */
class BareSender
{
public:
    explicit BareSender (std::uint16_t targetPort);
    ~BareSender();

    BareSender (const BareSender&) = delete;
    BareSender& operator= (const BareSender&) = delete;

    /** Sends each datagram once, in order; returns how many left whole. */
    std::size_t sendAll (const std::vector<Datagram>& datagrams) const;

private:
    int descriptor = -1;
    std::uint16_t port;
};

} // namespace cmachine::bench
