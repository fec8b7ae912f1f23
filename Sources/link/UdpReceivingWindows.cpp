/*
 * Reads datagrams through Winsock, which has no flag for a single non-blocking read: prepare() has
 * to switch the whole socket before receiveWaiting() is first called, or that call would block.
 */
#include "link/UdpReceiving.h"

#include <winsock2.h>

namespace cmachine
{

void UdpReceiving::prepare (juce::DatagramSocket& socket, int receiveBufferBytes)
{
    const int size = receiveBufferBytes;
    const auto handle = static_cast<SOCKET> (socket.getRawSocketHandle());
    setsockopt (handle, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*> (&size), sizeof (size));
    u_long nonBlocking = 1;
    // MinGW's FIONBIO is unsigned; the function takes a signed command.
    ioctlsocket (handle, static_cast<long> (FIONBIO), &nonBlocking);
}

long UdpReceiving::receiveWaiting (juce::DatagramSocket& socket, std::vector<std::uint8_t>& buffer, std::uint32_t& source)
{
    sockaddr_in sender {};
    int senderLength = sizeof (sender);
    // Gives -1 when nothing waits, and also when a datagram is larger than the buffer, so the
    // buffer must hold the largest one expected.
    const long size = recvfrom (static_cast<SOCKET> (socket.getRawSocketHandle()), reinterpret_cast<char*> (buffer.data()),
                                static_cast<int> (buffer.size()), 0, reinterpret_cast<sockaddr*> (&sender), &senderLength);
    source = sender.sin_family == AF_INET ? sender.sin_addr.s_addr : 0;
    return size;
}

} // namespace cmachine
