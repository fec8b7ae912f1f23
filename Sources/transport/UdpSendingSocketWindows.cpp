#include "transport/UdpSendingSocket.h"

#include "discovery/SocketAddress.h"

#include <winsock2.h>

namespace cmachine
{

// Winsock sends one datagram a call: there is no sendmmsg, and overlapped
// sends would only move the same calls elsewhere.

std::unique_ptr<UdpSendingSocket> UdpSendingSocket::open (std::size_t callSize)
{
    // The library must have started before the first socket call: the
    // socket's own SocketLibrary does that, so it comes first.
    std::unique_ptr<UdpSendingSocket> result (new UdpSendingSocket (static_cast<Handle> (INVALID_SOCKET), callSize));
    const auto handle = socket (AF_INET, SOCK_DGRAM, IPPROTO_UDP);

    if (handle == INVALID_SOCKET)
        return nullptr;

    result->handle = static_cast<Handle> (handle);
    u_long nonBlocking = 1;
    setsockopt (handle, SOL_SOCKET, SO_SNDBUF, reinterpret_cast<const char*> (&sendBufferBytes), sizeof (sendBufferBytes));
    const auto local = SocketAddress::ipv4 (0, 0);

    // MinGW's FIONBIO is unsigned; the function takes a signed command.
    if (ioctlsocket (handle, static_cast<long> (FIONBIO), &nonBlocking) != 0
        || bind (handle, local.get(), static_cast<int> (local.length())) != 0)
        return nullptr;

    return result;
}

UdpSendingSocket::UdpSendingSocket (Handle handleToUse, std::size_t callSize) : handle (handleToUse), perCall (callSize) {}

UdpSendingSocket::~UdpSendingSocket()
{
    if (handle != static_cast<Handle> (INVALID_SOCKET))
        closesocket (static_cast<SOCKET> (handle));
}

UdpSendingSocket::Outcome UdpSendingSocket::send (const SocketAddress& destination, const ByteView* datagrams, std::size_t count)
{
    Outcome outcome;
    outOfBuffers = false;

    while (outcome.sent + outcome.failed < count)
    {
        const auto& datagram = datagrams[outcome.sent + outcome.failed];
        const auto result = sendto (static_cast<SOCKET> (handle), reinterpret_cast<const char*> (datagram.data), static_cast<int> (datagram.size),
                                    0, destination.get(), static_cast<int> (destination.length()));

        if (result != SOCKET_ERROR)
        {
            ++outcome.sent;
            continue;
        }

        if (holdsBack (WSAGetLastError(), outcome))
            return outcome;

        ++outcome.failed;
    }

    return outcome;
}

bool UdpSendingSocket::holdsBack (int error, Outcome& outcome) noexcept
{
    // The socket's buffer, or the system's, is full for now: what is left
    // goes once there is room.
    if (error != WSAEWOULDBLOCK && error != WSAENOBUFS)
        return false;

    outOfBuffers = error == WSAENOBUFS;
    outcome.wouldBlock = true;
    return true;
}

void UdpSendingSocket::waitUntilWritable (int timeoutMs)
{
    if (outOfBuffers)
    {
        Sleep (static_cast<DWORD> (timeoutMs < 5 ? timeoutMs : 5));
        return;
    }

    fd_set writable;
    FD_ZERO (&writable);
    FD_SET (static_cast<SOCKET> (handle), &writable);
    timeval timeout { 0, timeoutMs * 1000 };
    select (0, nullptr, &writable, nullptr, &timeout);
}

} // namespace cmachine
