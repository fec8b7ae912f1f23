#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <vector>

namespace cmachine
{

/** What the link's receiving threads need of a UDP socket beyond JUCE's:
    a large receive buffer, and reads that give each datagram's sender without
    allocating (juce::DatagramSocket::read makes a String of the sender's
    address for every datagram). */
namespace UdpReceiving
{
/** Raises the socket's receive buffer to the given size (or what the
        system grants ordinary programs) and makes its reads non-blocking. */
void prepare (juce::DatagramSocket& socket, int receiveBufferBytes);

/** Reads the next waiting datagram into the buffer and returns its size,
        or a negative number when none waits; source takes the sender's IPv4
        address in network byte order (0 for any other kind of sender). */
long receiveWaiting (juce::DatagramSocket& socket, std::vector<std::uint8_t>& buffer, std::uint32_t& source);
} // namespace UdpReceiving

} // namespace cmachine
