#pragma once

#include "discovery/AdvertisedService.h"
#include "discovery/BrowsePacing.h"
#include "discovery/FoundRemotes.h"
#include "discovery/OtherComputers.h"
#include "discovery/RecentRemotes.h"
#include "discovery/RemoteCache.h"
#include "discovery/RemoteEntry.h"
#include "discovery/RemoteListener.h"

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace cmachine
{
class LineGate;
}

/** Finds the renderer on the local network and makes this host findable.

    It browses for "_cmremote._udp.local." at construction and whenever a
    host on a local link asks for "_cmplugin._udp.local.", reporting each
    browse's renderers to the listener. Browses start at least browseInterval
    apart: questions during a browse, or soon after one started, lead to one
    more browse once the interval has passed, however many arrive. It answers
    for the configured service once started, and restarts that responder when
    the machine's primary IPv4 address changes. It learns what the engine
    hears only from the engine's text lines.

    The owner configures it, sets the listener, raises start, and destroys it
    before the listener goes away. */
class MDNSHandler
{
public:
    enum class HandlerCommand
    {
        start = 0,
        stop = 1,
        restart = 2,
        quit = 3
    };

    /** Starts the first browse and the service loop at once. */
    MDNSHandler();

    /** The least time from the start of one browse to the start of the next. */
    static constexpr std::chrono::seconds browseInterval { 3 };

    /** Stops the responder and joins every thread; no listener call is made
        once this has begun. */
    ~MDNSHandler();

    MDNSHandler (const MDNSHandler&) = delete;
    MDNSHandler& operator= (const MDNSHandler&) = delete;

    /** These take effect at the next start or restart. */
    void setHostName (const std::string& name);
    void setServicePort (std::uint16_t port);
    void setServiceType (const std::string& type);

    /** The listener for browse results, or nullptr for none. Once this
        returns, no report reaches the previous listener. */
    void setRemoteListener (cmachine::RemoteListener* listener);

    /** A copy of the renderers that the last few browses found, newest browse
        first (see RecentRemotes). It waits for configLock only, which a browse
        holds while it reports, not while it waits for replies. */
    std::vector<cmachine::RemoteEntry> getRecentRemotes();

    /** What this computer's session drives, which the responder announces
        to the other computers' plug-in hosts. */
    void setSession (const cmachine::SessionAnnouncement& session);

    /** The sessions the other computers' plug-in hosts announce, as far as
        they still live (OtherComputers). */
    std::vector<cmachine::OtherComputers::Computer> getOtherComputers();

    /** Browses again as a question for the plug-in would make it: at once
        when none runs and the last started browseInterval ago, else once
        more after that. */
    void browseAgain();

    /** Throws std::out_of_range for a value outside HandlerCommand. */
    void raiseCommand (HandlerCommand command);

    /** Receives every line of the discovery engine. */
    void onDiscoveryLine (const std::string& line);

    /** This machine's primary IPv4 address in network byte order, taken from
        its interfaces; 127.0.0.1 when it has none. */
    static std::uint32_t primaryIPv4Address();

    /** This machine's host name without its domain, for setHostName. */
    static std::string localHostName();

private:
    void browseForRemotes();
    void browseOnce();
    void reportBrowse (cmachine::RemoteCache::Clock::time_point started);
    std::chrono::steady_clock::duration untilNextBrowse();
    void noteBrowseStarting();
    bool anotherBrowseRequested();
    void browseAgainAfterCurrent();
    void runServiceLoop();
    void copyConfiguration();
    void takePeerSession (const cmachine::PeerSession& peer, const cmachine::SocketAddress& sender);
    void refreshPeerSessions();
    bool takeCommand (HandlerCommand command);
    bool isRaised (HandlerCommand command) const;
    bool waitForQuit (std::chrono::steady_clock::duration timeout);
    bool waitForCommand (std::chrono::steady_clock::duration timeout);

    std::string hostName;
    std::uint16_t servicePort = 0;
    std::string serviceType;
    cmachine::FoundRemotes foundRemotes;
    cmachine::RecentRemotes recentRemotes; ///< guarded by configLock
    cmachine::RemoteCache remoteCache;     ///< guarded by configLock
    cmachine::WatchedRenderer watched;     ///< guarded by configLock: what the current browse listens for
    cmachine::RemoteListener* remoteListener = nullptr;
    std::thread browseThread;
    std::thread serviceThread;
    std::mutex configLock;
    std::mutex browseThreadLock;
    bool browseRunning = false;                             ///< guarded by browseThreadLock
    bool browseRequested = false;                           ///< guarded by browseThreadLock
    cmachine::BrowsePacing browsePacing { browseInterval }; ///< guarded by browseThreadLock
    std::mutex commandLock;
    std::condition_variable commandRaised;
    std::array<std::atomic<bool>, 4> commands {};
    cmachine::AdvertisedService service;
    std::mutex peersLock; ///< taken alone: guards otherComputers and lastPeerQuery
    cmachine::OtherComputers otherComputers;
    std::chrono::steady_clock::time_point lastPeerQuery {};
    std::shared_ptr<cmachine::LineGate> lineGate;
};
