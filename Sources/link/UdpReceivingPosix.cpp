/*
 * Sets a UDP socket's receive buffer and takes waiting datagrams from it, one per call.
 */
#include "link/UdpReceiving.h"

#include <netinet/in.h>
#include <sys/socket.h>

namespace cmachine
{

void UdpReceiving::prepare (juce::DatagramSocket& socket, int receiveBufferBytes)
{
    const int size = receiveBufferBytes;
    setsockopt (socket.getRawSocketHandle(), SOL_SOCKET, SO_RCVBUF, &size, sizeof (size));
}

long UdpReceiving::receiveWaiting (juce::DatagramSocket& socket, std::vector<std::uint8_t>& buffer, std::uint32_t& source)
{
    // Zeroed, so that after a failed read the family is not AF_INET and source becomes 0.
    sockaddr_in sender {};
    socklen_t senderLength = sizeof (sender);
    // MSG_DONTWAIT keeps this one read from blocking, whatever the socket's own mode.
    const long size = recvfrom (socket.getRawSocketHandle(), buffer.data(), buffer.size(), MSG_DONTWAIT,
                                reinterpret_cast<sockaddr*> (&sender), &senderLength);
    source = sender.sin_family == AF_INET ? sender.sin_addr.s_addr : 0;
    return size;
}

} // namespace cmachine
