/*
 * Starts Winsock 2.2 and, only if that succeeded, balances it with one cleanup.
 */
#include "discovery/SocketLibrary.h"

#include <winsock2.h>

namespace cmachine
{
SocketLibrary::SocketLibrary()
{
    WSADATA details {};
    started = WSAStartup (MAKEWORD (2, 2), &details) == 0;
}

SocketLibrary::~SocketLibrary()
{
    if (started)
        WSACleanup();
}
} // namespace cmachine
