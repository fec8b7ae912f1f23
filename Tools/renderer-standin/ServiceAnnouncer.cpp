/*
 * Drives the discovery engine's responder and browse, and learns what they do from the text lines
 * the engine logs. Lines arrive in onLine() through the line gate and become either the responder
 * state that start() waits for or event texts that takeEvents() hands out. stateLock guards what
 * those lines change, because other threads may read it meanwhile. The browse runs on a thread of
 * its own, one at a time, and the destructor ends it before it stops the responder.
 */
#include "ServiceAnnouncer.h"

#include "Ipv4Endpoint.h"

#include "discovery/DiscoveryLineMatcher.h"
#include "discovery/DiscoveryLog.h"
#include "discovery/MdnsQuerier.h"
#include "discovery/NetworkInterfaces.h"

#include <algorithm>
#include <chrono>
#include <utility>

namespace cmachine::standin
{
namespace
{
// The responder opens its sockets at once; this only bounds a stuck start.
constexpr auto responderStartLimit = std::chrono::seconds (3);

// With 0 as the last start position, rfind tests the beginning only and does not search the whole
// line.
bool startsWith (const std::string& text, const std::string& prefix) { return text.rfind (prefix, 0) == 0; }

/** The plug-in adopts only renderers that answer from an IPv4 address. */
bool hasUsableIPv4Interface()
{
    const auto all = NetworkInterfaces::list();

    if (! all)
        return false;

    const auto usable = NetworkInterfaces::usable (*all);
    return std::any_of (usable.begin(), usable.end(), [] (const InterfaceAddress& entry) { return entry.address.isIPv4(); });
}
} // namespace

ServiceAnnouncer::ServiceAnnouncer()
    : lineGate (std::make_shared<LineGate> ([this] (const std::string& line) { onLine (line); }))
{
    // Installed in the body, when all members exist: the callback uses the lock and the event
    // list, which are declared after the gate.
    DiscoveryLog::install (lineGate);
}

ServiceAnnouncer::~ServiceAnnouncer()
{
    // Set first, since the browse checks it to end early. The browse uses the service and the
    // gate's callback holds this object, so both have to be finished with before the members are
    // destroyed.
    stopping = true;

    if (browseThread.joinable())
        browseThread.join();

    if (service.isRunning())
        service.stopResponder();

    service.joinEndedResponder();
    DiscoveryLog::uninstall (*lineGate);
    lineGate->close();
}

std::optional<std::string> ServiceAnnouncer::start (const std::string& instanceName, std::uint16_t port)
{
    if (! hasUsableIPv4Interface())
        return "no network interface to advertise on: none is up and multicast-capable with an IPv4 address "
               "other than 127.0.0.1";

    service.configure ({ instanceName, rendererServiceType, port });
    service.startResponder();

    std::unique_lock<std::mutex> lock (stateLock);
    // The condition is checked before waiting, so a state reported before this point is not
    // missed. A timeout leaves it at "starting", which counts as a failure below.
    responderSettled.wait_for (lock, responderStartLimit, [this] { return responderState != ResponderState::starting; });

    if (responderState != ResponderState::running)
        return "cannot open the multicast DNS port 5353 to advertise on";

    return std::nullopt;
}

void ServiceAnnouncer::askForPluginHosts()
{
    // The exchange tests and sets in one step, so a call during an open question returns at once.
    if (browsing.exchange (true))
        return;

    // The former thread clears the flag as its last act, so this join is short. It cannot be left
    // out: assigning to a std::thread that is still joinable ends the program.
    if (browseThread.joinable())
        browseThread.join();

    browseThread = std::thread ([this] {
        queryServiceType (service, pluginServiceType, [this] { return stopping.load(); });
        browsing = false;
    });
}

std::vector<std::string> ServiceAnnouncer::takeEvents()
{
    const std::lock_guard<std::mutex> lock (stateLock);
    // Hands over the list and leaves an empty one, so an event is returned once.
    return std::exchange (events, {});
}

std::string ServiceAnnouncer::advertisedAddress() const
{
    // The service holds the address in network byte order, while Ipv4Endpoint takes host order.
    return Ipv4Endpoint { ntohl (service.addresses().ipv4Address), 0 }.addressText();
}

void ServiceAnnouncer::onLine (const std::string& line)
{
    // These texts have to match the engine's log wording exactly. If that wording changes, start()
    // runs into its time limit or events stay away.
    if (startsWith (line, "Opened ") && line.find (" for mDNS service") != std::string::npos)
    {
        const std::lock_guard<std::mutex> lock (stateLock);
        responderState = ResponderState::running;
        responderSettled.notify_all();
    }
    else if (startsWith (line, "Error: Failed to open any client sockets"))
    {
        const std::lock_guard<std::mutex> lock (stateLock);
        responderState = ResponderState::failed;
        responderSettled.notify_all();
    }
    else if (line.find (" : question PTR ") != std::string::npos || startsWith (line, "  --> answer "))
    {
        noteQuestion (line);
    }
    else if (line.find (std::string (".") + pluginServiceType + " SRV ") != std::string::npos)
    {
        notePluginHost (line);
    }
}

// The responder prints each question, then its answer, if any: an answer
// right after an IPv4 question for the renderer went to that asker.
void ServiceAnnouncer::noteQuestion (const std::string& line)
{
    const std::lock_guard<std::mutex> lock (stateLock);

    if (const auto question = DiscoveryLineMatcher::matchQuestion (line))
    {
        // A question for another service type clears the asker, so the answer to it is not
        // credited to an earlier one.
        pendingAsker = question->name == rendererServiceType ? question->address : std::string();
        return;
    }

    if (! pendingAsker.empty())
        events.push_back ("discovery: " + pendingAsker + " looks for a renderer; answered");

    // Cleared after the first answer line, so further answer lines to the same question add no
    // second event.
    pendingAsker.clear();
}

void ServiceAnnouncer::notePluginHost (const std::string& line)
{
    const auto answer = DiscoveryLineMatcher::matchAnswer (line);

    if (! answer)
        return;

    const std::lock_guard<std::mutex> lock (stateLock);

    // insert() tells whether the pair is new, so repeated answers stay silent. The same name at
    // another address counts as another host.
    if (knownPluginHosts.insert (answer->instance + "@" + answer->address).second)
        events.push_back ("discovery: plug-in host \"" + answer->instance + "\" at " + answer->address + ", OSC port "
                          + std::to_string (answer->port));
}
} // namespace cmachine::standin
