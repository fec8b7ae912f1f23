#pragma once

#include "discovery/AdvertisedService.h"
#include "discovery/MulticastSocket.h"

#include <cstddef>
#include <functional>
#include <string_view>
#include <vector>

namespace cmachine
{
/** Opens up to maxSockets sockets, one per usable interface address, and
    records this machine's first IPv4 and IPv6 addresses in service. With
    maxSockets 0 it only records and reports the addresses. */
std::vector<MulticastSocket> openInterfaceSockets (AdvertisedService& service, std::size_t maxSockets);

/** One browse: sends a PTR query for typeName on every interface and prints
    the replies until a second passes without one. It also ends when
    shouldStop says so, and after a few seconds of continuous replies. */
void queryServiceType (AdvertisedService& service, std::string_view typeName, const std::function<bool()>& shouldStop);

/** Sends the service-type enumeration on every interface and prints the
    replies already waiting, without waiting for more. */
void enumerateServiceTypes (AdvertisedService& service);
} // namespace cmachine
