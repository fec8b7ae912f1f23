#pragma once

#include "discovery/PeerSessionReader.h"
#include "discovery/SessionAnnouncement.h"
#include "discovery/SocketAddress.h"
#include "discovery/SocketLibrary.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace cmachine
{
/** What this host advertises and the responder that answers for it.

    Shared by the handler's browse and service threads and the responder
    thread: every engine operation records the machine's first addresses here,
    and the responder reads them. Every engine operation is given one, so it
    keeps the platform's socket library started. */
class AdvertisedService
{
public:
    struct Configuration
    {
        std::string hostName;
        std::string serviceType; ///< with trailing dot, ending in "local."
        std::uint16_t port = 0;
    };

    struct Addresses
    {
        bool hasIPv4 = false;
        bool hasIPv6 = false;
        std::uint32_t ipv4Address = 0; ///< network byte order
        std::array<std::uint8_t, 16> ipv6Address {};
    };

    AdvertisedService() = default;
    AdvertisedService (const AdvertisedService&) = delete;
    AdvertisedService& operator= (const AdvertisedService&) = delete;

    /** Stops a running responder and joins its thread. */
    ~AdvertisedService();

    void configure (const Configuration& configuration);
    Configuration configuration() const;

    /** Records the first addresses an engine operation found. An address
        not found keeps its previous value; presence is never cleared. */
    void recordAddresses (std::optional<std::uint32_t> ipv4, std::optional<std::array<std::uint8_t, 16>> ipv6);
    Addresses addresses() const;

    /** This computer's session, which the responder announces on the group
        (at once, and again a second later) and carries in its answers there.
        The first one set also asks the group for the other computers'. */
    void setSession (const SessionAnnouncement& session);

    /** The session and how many times it was set. */
    std::pair<std::optional<SessionAnnouncement>, std::uint64_t> session() const;

    /** Receives the sessions that other computers' plug-in hosts announce on
        the group, with the address each came from; called on the responder
        thread. Set it before the responder starts. */
    using PeerSessionSink = std::function<void (const PeerSession&, const SocketAddress& sender)>;
    void setPeerSessionSink (PeerSessionSink sink);
    const PeerSessionSink& peerSessionSink() const noexcept { return peerSink; }

    /** Asks the running responder to ask the group for the plug-in
        services, whose answers carry the other computers' sessions. */
    void requestPeerQuery() { peerQueryRequested = true; }
    bool takePeerQueryRequest() { return peerQueryRequested.exchange (false); }

    bool isRunning() const { return running; }

    /** Cleared by the responder itself when it cannot open a socket. */
    void markStopped() { running = false; }

    /** Starts the responder thread, stopping a running one first. */
    void startResponder();

    /** Clears running, wakes the responder through its own group (an
        enumeration query) and joins the responder thread. */
    void stopResponder();

    /** Joins a responder thread that ended by itself. */
    void joinEndedResponder();

private:
    // First, so that the socket library is up before any engine operation
    // and stays up until the responder has ended; an empty member where
    // there is nothing to start.
    [[maybe_unused]] SocketLibrary socketLibrary;
    mutable std::mutex stateLock;
    Configuration currentConfiguration;
    Addresses currentAddresses;
    std::optional<SessionAnnouncement> currentSession;
    std::uint64_t sessionChanges = 0;
    PeerSessionSink peerSink;
    std::atomic<bool> peerQueryRequested { false };
    std::atomic<bool> running { false };
    std::thread responderThread;
};
} // namespace cmachine
