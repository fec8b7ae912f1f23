/*
 * Sets a UDP socket up for draining and reads it one datagram at a time, through the system calls
 * of each platform.
 */
#include "link/UdpReceiving.h"

#if JUCE_WINDOWS
#include <winsock2.h>
#else
#include <netinet/in.h>
#include <sys/socket.h>
#endif

namespace cmachine
{

void UdpReceiving::prepare (juce::DatagramSocket& socket, int receiveBufferBytes)
{
    const int size = receiveBufferBytes;
#if JUCE_WINDOWS
    const auto handle = static_cast<SOCKET> (socket.getRawSocketHandle());
    setsockopt (handle, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*> (&size), sizeof (size));
    u_long nonBlocking = 1;
    // MinGW's FIONBIO is unsigned; the function takes a signed command.
    ioctlsocket (handle, static_cast<long> (FIONBIO), &nonBlocking);
#else
    // Only the buffer is set here: on this branch each read asks not to block through
    // MSG_DONTWAIT, so the socket's own mode stays as it was.
    setsockopt (socket.getRawSocketHandle(), SOL_SOCKET, SO_RCVBUF, &size, sizeof (size));
#endif
}

long UdpReceiving::receiveWaiting (juce::DatagramSocket& socket, std::vector<std::uint8_t>& buffer, std::uint32_t& source)
{
    sockaddr_in sender {};
#if JUCE_WINDOWS
    int senderLength = sizeof (sender);
    // The buffer's size, not its capacity, bounds the read, so the caller sizes it beforehand.
    const long size = recvfrom (static_cast<SOCKET> (socket.getRawSocketHandle()), reinterpret_cast<char*> (buffer.data()),
                                static_cast<int> (buffer.size()), 0, reinterpret_cast<sockaddr*> (&sender), &senderLength);
#else
    socklen_t senderLength = sizeof (sender);
    const long size = recvfrom (socket.getRawSocketHandle(), buffer.data(), buffer.size(), MSG_DONTWAIT,
                                reinterpret_cast<sockaddr*> (&sender), &senderLength);
#endif
    // The sender starts zeroed, so a read that fills in no address gives 0.
    source = sender.sin_family == AF_INET ? sender.sin_addr.s_addr : 0;
    return size;
}

} // namespace cmachine
