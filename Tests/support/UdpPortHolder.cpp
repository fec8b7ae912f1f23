/*
 * Binds a UDP socket on construction and keeps it open until destruction, so the port stays taken
 * in between; the aliases below let one body serve Winsock and POSIX.
 */
#include "UdpPortHolder.h"

#ifdef _WIN32
#include <winsock2.h>
#else
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace cmachine::testing
{

namespace
{
#ifdef _WIN32
using NativeSocket = SOCKET;
constexpr auto noSocket = INVALID_SOCKET;

void closeSocket (SOCKET socket) { closesocket (socket); }
#else
using NativeSocket = int;
constexpr auto noSocket = -1;

void closeSocket (int socket) { close (socket); }
#endif
} // namespace

UdpPortHolder::UdpPortHolder (int port)
{
#ifdef _WIN32
    WSADATA winsock {};
    WSAStartup (MAKEWORD (2, 2), &winsock);
#endif

    const auto socket = ::socket (AF_INET, SOCK_DGRAM, 0);
    // Stored before the check, so that after a failure the destructor finds noSocket and closes
    // nothing.
    handle = static_cast<std::intptr_t> (socket);

    if (socket == noSocket)
        return;

    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons (static_cast<std::uint16_t> (port));
    address.sin_addr.s_addr = htonl (INADDR_ANY);
    // When bind fails, held stays false but the socket remains open until the destructor.
    held = bind (socket, reinterpret_cast<sockaddr*> (&address), sizeof (address)) == 0;
}

UdpPortHolder::~UdpPortHolder()
{
    // Casting back to the native type makes a stored -1 equal INVALID_SOCKET again, which is
    // unsigned.
    if (static_cast<NativeSocket> (handle) != noSocket)
        closeSocket (static_cast<NativeSocket> (handle));

#ifdef _WIN32
    WSACleanup();
#endif
}

} // namespace cmachine::testing
