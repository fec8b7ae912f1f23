/*
 * Runs one responder thread at a time and keeps the configuration, addresses and session, which
 * setters replace and getters copy out under one mutex. The thread works on this object by
 * reference, so starting again and destruction both join the previous thread first.
 */
#include "discovery/AdvertisedService.h"

#include "discovery/MdnsQuerier.h"
#include "discovery/Responder.h"

namespace cmachine
{
AdvertisedService::~AdvertisedService()
{
    if (running)
        stopResponder();

    // A thread that ended by itself is still joinable, and destroying a joinable std::thread
    // terminates the process.
    joinEndedResponder();
}

void AdvertisedService::configure (const Configuration& configuration)
{
    const std::lock_guard<std::mutex> lock (stateLock);
    currentConfiguration = configuration;
}

AdvertisedService::Configuration AdvertisedService::configuration() const
{
    const std::lock_guard<std::mutex> lock (stateLock);
    return currentConfiguration;
}

void AdvertisedService::recordAddresses (std::optional<std::uint32_t> ipv4, std::optional<std::array<std::uint8_t, 16>> ipv6)
{
    const std::lock_guard<std::mutex> lock (stateLock);

    // An absent address leaves the one recorded earlier in place, so IPv4 and IPv6 may arrive in
    // separate calls.
    if (ipv4)
    {
        currentAddresses.ipv4Address = *ipv4;
        currentAddresses.hasIPv4 = true;
    }

    if (ipv6)
    {
        currentAddresses.ipv6Address = *ipv6;
        currentAddresses.hasIPv6 = true;
    }
}

AdvertisedService::Addresses AdvertisedService::addresses() const
{
    const std::lock_guard<std::mutex> lock (stateLock);
    return currentAddresses;
}

void AdvertisedService::setSession (const SessionAnnouncement& session)
{
    const std::lock_guard<std::mutex> lock (stateLock);

    // A responder that started before it had a session to announce learns
    // the other computers' once it has one.
    if (! currentSession)
        requestPeerQuery();

    currentSession = session;
    // Counts every call, even one with an equal session; returned with the session under one lock,
    // the count always matches the copy.
    ++sessionChanges;
}

std::pair<std::optional<SessionAnnouncement>, std::uint64_t> AdvertisedService::session() const
{
    const std::lock_guard<std::mutex> lock (stateLock);
    return { currentSession, sessionChanges };
}

void AdvertisedService::setPeerSessionSink (PeerSessionSink sink) { peerSink = std::move (sink); }

void AdvertisedService::startResponder()
{
    if (running)
        stopResponder();

    joinEndedResponder();
    // Set before the thread exists, so it cannot start out seeing false.
    running = true;
    responderThread = std::thread ([this] { runResponder (*this); });
}

void AdvertisedService::stopResponder()
{
    running = false;
    enumerateServiceTypes (*this);
    joinEndedResponder();
}

void AdvertisedService::joinEndedResponder()
{
    if (responderThread.joinable())
        responderThread.join();
}
} // namespace cmachine
