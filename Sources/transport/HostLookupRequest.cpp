/*
 * Runs the blocking look-up and ends the life of the request shared by two users. resolve()
 * publishes its result through the atomic state.
 */
#include "transport/HostLookupRequest.h"

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#endif

#include <cstring>

namespace cmachine
{

void HostLookupRequest::resolve()
{
    addrinfo hints {};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    auto outcome = HostLookup::Outcome::failed;

    if (getaddrinfo (name.c_str(), nullptr, &hints, &found) == 0)
    {
        for (const auto* info = found; info != nullptr; info = info->ai_next)
            if (info->ai_family == AF_INET && static_cast<std::size_t> (info->ai_addrlen) >= sizeof (sockaddr_in))
            {
                sockaddr_in first {};
                std::memcpy (&first, info->ai_addr, sizeof (first));
                address = first.sin_addr.s_addr;
                outcome = HostLookup::Outcome::found;
                break;
            }

        freeaddrinfo (found);
    }

    // Stored last: a reader that sees found here also sees the address written before it.
    state.store (static_cast<int> (outcome));
}

// fetch_sub() returns the count before the subtraction, so 1 means that the other user has already
// let go.
void HostLookupRequest::release()
{
    if (users.fetch_sub (1) == 1)
        delete this;
}

} // namespace cmachine
