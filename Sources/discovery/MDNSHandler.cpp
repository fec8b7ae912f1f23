#include "discovery/MDNSHandler.h"

#include "discovery/DiscoveryLineMatcher.h"
#include "discovery/DiscoveryLog.h"
#include "discovery/LineGate.h"
#include "discovery/MdnsQuerier.h"
#include "discovery/NetworkInterfaces.h"
#include "discovery/ThreadName.h"

#include <algorithm>
#include <exception>
#include <stdexcept>

using namespace cmachine;

namespace
{
constexpr const char* remoteServiceType = "_cmremote._udp.local.";
constexpr const char* pluginServiceType = "_cmplugin._udp.local.";
// The primary address is read this often; commands end the wait at once.
constexpr auto addressCheckInterval = std::chrono::seconds (1);
constexpr auto pauseAfterAddressChange = std::chrono::milliseconds (5000);
// What the service thread waits for a command while no responder is asked for.
constexpr auto idleWait = std::chrono::hours (24);

// One browse at a time in the whole process, whichever handler starts it.
std::atomic<bool> browseInProgress { false };

} // namespace

MDNSHandler::MDNSHandler()
    : lineGate (std::make_shared<LineGate> ([this] (const std::string& line) { onDiscoveryLine (line); }))
{
    DiscoveryLog::install (lineGate);
    service.setPeerSessionSink ([this] (const PeerSession& peer, const SocketAddress& sender) { takePeerSession (peer, sender); });
    browseRunning = true;
    browseThread = std::thread ([this] { browseForRemotes(); });
    serviceThread = std::thread ([this] { runServiceLoop(); });
}

MDNSHandler::~MDNSHandler()
{
    raiseCommand (HandlerCommand::quit);

    // From here on no line reaches this handler, and none is still on its way.
    DiscoveryLog::uninstall (*lineGate);
    lineGate->close();

    serviceThread.join();

    // Only line deliveries replace browseThread, and they have ended; the
    // browse thread itself takes browseThreadLock on its way out.
    browseThread.join();

    if (service.isRunning())
        service.stopResponder();

    service.joinEndedResponder();
}

void MDNSHandler::setHostName (const std::string& name)
{
    const std::lock_guard<std::mutex> lock (configLock);
    hostName = name;
}

void MDNSHandler::setServicePort (std::uint16_t port)
{
    const std::lock_guard<std::mutex> lock (configLock);
    servicePort = port;
}

void MDNSHandler::setServiceType (const std::string& type)
{
    const std::lock_guard<std::mutex> lock (configLock);
    serviceType = type;
}

void MDNSHandler::setRemoteListener (RemoteListener* listener)
{
    const std::lock_guard<std::mutex> lock (configLock);
    remoteListener = listener;
}

std::vector<RemoteEntry> MDNSHandler::getRecentRemotes()
{
    const std::lock_guard<std::mutex> lock (configLock);
    return recentRemotes.list (watched);
}

void MDNSHandler::setSession (const SessionAnnouncement& session) { service.setSession (session); }

std::vector<OtherComputers::Computer> MDNSHandler::getOtherComputers()
{
    const std::lock_guard<std::mutex> lock (peersLock);
    return otherComputers.list (OtherComputers::Clock::now());
}

void MDNSHandler::takePeerSession (const PeerSession& peer, const SocketAddress& sender)
{
    // A goodbye withdraws the computer whatever its record still says.
    const auto session = SessionAnnouncement::fromTxt (peer.attributes);

    if (! session && peer.ttl != 0)
        return;

    const std::lock_guard<std::mutex> lock (peersLock);
    otherComputers.announce (peer.instance, sender.withPort (0).formatEndpoint (64), session.value_or (SessionAnnouncement {}), peer.ttl,
                             peer.bytes, OtherComputers::Clock::now());
}

void MDNSHandler::refreshPeerSessions()
{
    // Asked again before an announcement expires, at most every few seconds.
    constexpr auto leastSpacing = std::chrono::seconds (5);
    const auto now = OtherComputers::Clock::now();
    const std::lock_guard<std::mutex> lock (peersLock);

    if (! otherComputers.wantsRefresh (now) || now - lastPeerQuery < leastSpacing)
        return;

    lastPeerQuery = now;
    service.requestPeerQuery();
}

void MDNSHandler::browseAgain() { browseAgainAfterCurrent(); }

void MDNSHandler::raiseCommand (HandlerCommand command)
{
    commands.at (static_cast<std::size_t> (command)) = true;

    // Taken so that a thread between its look at the commands and its wait
    // cannot miss this.
    const std::lock_guard<std::mutex> lock (commandLock);
    commandRaised.notify_all();
}

void MDNSHandler::onDiscoveryLine (const std::string& line)
{
    const auto question = DiscoveryLineMatcher::matchQuestion (line);

    if (question && question->name == pluginServiceType)
    {
        browseAgainAfterCurrent();

        const std::lock_guard<std::mutex> lock (configLock);

        if (remoteListener != nullptr)
            remoteListener->pluginAskedFor();
    }

    if (const auto answer = DiscoveryLineMatcher::matchAnswer (line))
    {
        const std::lock_guard<std::mutex> lock (configLock);
        foundRemotes.addAnswer (*answer);
    }
    else if (const auto address = DiscoveryLineMatcher::matchHostAddress (line))
    {
        const std::lock_guard<std::mutex> lock (configLock);
        foundRemotes.addHostAddress (*address);
    }
}

std::uint32_t MDNSHandler::primaryIPv4Address() { return NetworkInterfaces::primaryIPv4Address(); }

std::string MDNSHandler::localHostName() { return NetworkInterfaces::hostName(); }

void MDNSHandler::browseForRemotes()
{
    nameCurrentThread ("cm mdns browse");

    do
    {
        if (waitForQuit (untilNextBrowse()))
            continue;

        noteBrowseStarting();
        browseOnce();
    } while (anotherBrowseRequested());
}

void MDNSHandler::noteBrowseStarting()
{
    const std::lock_guard<std::mutex> lock (browseThreadLock);
    // The browse about to start answers every question asked until now.
    browseRequested = false;
    // The start that counts is this one, not the one the wait aimed at: a
    // thread that wakes late on a busy machine must not bring the next
    // browse closer to this one.
    browsePacing.noteStart (BrowsePacing::Clock::now());
}

std::chrono::steady_clock::duration MDNSHandler::untilNextBrowse()
{
    const std::lock_guard<std::mutex> lock (browseThreadLock);
    const auto now = BrowsePacing::Clock::now();
    return browsePacing.earliestStart (now) - now;
}

void MDNSHandler::browseOnce()
{
    if (browseInProgress.exchange (true))
        return;

    {
        // The renderer the link is on is listened for however many others answer.
        const std::lock_guard<std::mutex> lock (configLock);
        watched = remoteListener != nullptr ? remoteListener->watchedRenderer() : WatchedRenderer {};
        foundRemotes.watch (watched);
    }

    const auto started = RemoteCache::Clock::now();

    try
    {
        queryServiceType (service, remoteServiceType, [this] { return isRaised (HandlerCommand::quit); });
    }
    catch (const std::exception&)
    {
        // What was collected before the failure is still reported.
    }

    reportBrowse (started);
    browseInProgress = false;
}

void MDNSHandler::reportBrowse (RemoteCache::Clock::time_point started)
{
    const std::lock_guard<std::mutex> lock (configLock);
    const auto finds = foundRemotes.take();
    remoteCache.addBrowse (finds, watched, started, RemoteCache::Clock::now());

    auto remotes = finds.renderers();
    recentRemotes.addBrowse (remotes);

    if (remotes.empty())
        remotes.push_back (RemoteEntry::noRemote());

    if (! isRaised (HandlerCommand::quit) && remoteListener != nullptr)
        remoteListener->applyDiscoveredRemotes (remotes, remoteCache);
}

bool MDNSHandler::anotherBrowseRequested()
{
    const std::lock_guard<std::mutex> lock (browseThreadLock);
    browseRunning = browseRequested && ! isRaised (HandlerCommand::quit);
    browseRequested = false;
    return browseRunning;
}

void MDNSHandler::browseAgainAfterCurrent()
{
    const std::lock_guard<std::mutex> lock (browseThreadLock);

    if (isRaised (HandlerCommand::quit))
        return;

    // Questions that arrive during a browse are answered by one more browse
    // after it, run by the same thread once the interval has passed; the
    // responder never waits for it, however many questions arrive.
    if (browseRunning)
    {
        browseRequested = true;
        return;
    }

    browseThread.join();
    browseRunning = true;
    browseThread = std::thread ([this] { browseForRemotes(); });
}

void MDNSHandler::runServiceLoop()
{
    nameCurrentThread ("cm mdns service");
    auto previous = primaryIPv4Address();
    // Asked for since the last stop, whether or not it found an interface.
    auto responderWanted = false;

    for (;;)
    {
        if (takeCommand (HandlerCommand::start))
        {
            copyConfiguration();
            responderWanted = true;
            previous = primaryIPv4Address();

            if (! service.isRunning())
                service.startResponder();
        }

        if (takeCommand (HandlerCommand::stop))
        {
            service.stopResponder();
            responderWanted = false;
        }

        if (takeCommand (HandlerCommand::restart))
        {
            service.stopResponder();
            copyConfiguration();
            service.startResponder();
            responderWanted = true;
        }

        if (isRaised (HandlerCommand::quit))
        {
            if (service.isRunning())
                service.stopResponder();

            service.joinEndedResponder();
            return;
        }

        // Without a responder asked for (another process of the computer
        // answers for it), an address change restarts nothing: the thread
        // sleeps until a command.
        if (waitForCommand (responderWanted ? addressCheckInterval : idleWait))
            continue;

        refreshPeerSessions();

        const auto current = primaryIPv4Address();

        if (current != previous && responderWanted)
        {
            // Let the new address settle before the responder picks it up.
            if (! waitForQuit (pauseAfterAddressChange))
                raiseCommand (HandlerCommand::restart);
        }

        previous = current;
    }
}

void MDNSHandler::copyConfiguration()
{
    const std::lock_guard<std::mutex> lock (configLock);
    service.configure ({ hostName, serviceType, servicePort });
}

bool MDNSHandler::takeCommand (HandlerCommand command) { return commands[static_cast<std::size_t> (command)].exchange (false); }

bool MDNSHandler::isRaised (HandlerCommand command) const { return commands[static_cast<std::size_t> (command)]; }

bool MDNSHandler::waitForQuit (std::chrono::steady_clock::duration timeout)
{
    std::unique_lock<std::mutex> lock (commandLock);
    return commandRaised.wait_for (lock, timeout, [this] { return isRaised (HandlerCommand::quit); });
}

bool MDNSHandler::waitForCommand (std::chrono::steady_clock::duration timeout)
{
    std::unique_lock<std::mutex> lock (commandLock);
    return commandRaised.wait_for (lock, timeout, [this] {
        return std::any_of (commands.begin(), commands.end(), [] (const std::atomic<bool>& raised) { return raised.load(); });
    });
}
