#include "link/RendererLink.h"

#include "core/CPlugin.h"
#include "link/ChosenRendererExtension.h"
#include "link/SessionView.h"
#include "link/TargetAddress.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>

namespace cmachine
{

namespace
{
namespace C = ChangeCode;
namespace P = ParameterIndex;
using Route = OscAddressSpace::IncomingRoute;

/** The first argument as the route reads it: an int or a float. */
float firstValue (const IncomingReport& report)
{
    return report.getRoute().argumentIsInt ? static_cast<float> (report.intAt (0)) : report.floatAt (0);
}
} // namespace

//==============================================================================
RendererLink::RendererLink (LinkRouter& routerToUse)
    : router (routerToUse),
      objectReportTimes (static_cast<std::size_t> (getHostParameterInfo (P::objectNumber).end) + 1, 0u)
{
    startDiscovery();
}

RendererLink::~RendererLink()
{
    stopHearingDiscovery();
}

void RendererLink::startDiscovery()
{
    discovery.setHostName (MDNSHandler::localHostName());
    discovery.setServicePort (static_cast<std::uint16_t> (defaultInPort));
    discovery.setServiceType (pluginServiceType);
    discovery.raiseCommand (MDNSHandler::HandlerCommand::start);
}

void RendererLink::startHearingDiscovery()
{
    setAddress (ChangeSource::link, defaultRendererAddress);

    // Its first browse lasts at least a second, so no report is missed.
    discovery.setRemoteListener (this);
}

void RendererLink::stopHearingDiscovery()
{
    // A browse that ends now would reopen the sockets from its own thread:
    // detaching waits for a report in progress (which needs the link lock,
    // so it is not held here) and lets no later one in.
    discovery.setRemoteListener (nullptr);
}

void RendererLink::close()
{
    const juce::ScopedLock guard (lock());
    disconnectSockets();
}

//==============================================================================
void RendererLink::setAddress (int source, const juce::String& address)
{
    if (! TargetAddress::namesOneHost (address))
        return;

    const juce::ScopedLock guard (lock());

    if (source == ChangeSource::link)
    {
        rendererChoice.takeFromLink (address);
    }
    else
    {
        // The renderer in use, typed again, keeps the name it is known by.
        const auto& inUse = rendererChoice.getInUse();
        rendererChoice.chooseByUser ({ address, address == inUse.address ? inUse.name : std::string() });
    }

    retarget (source, address);
}

void RendererLink::chooseRenderer (int source, const juce::String& address, const std::string& name)
{
    if (! TargetAddress::namesOneHost (address))
        return;

    const juce::ScopedLock guard (lock());
    rendererChoice.chooseByUser ({ address, name });
    retarget (source, address);
}

void RendererLink::restoreRenderer (const ChosenRenderer& renderer, bool remembered)
{
    const juce::ScopedLock guard (lock());

    // Every instance of a session saves the same renderer, and later ones must
    // not fight over it. An empty address (from a short or foreign record)
    // would cut the link for every instance.
    if (rendererChoice.getUserChoice() || renderer.address.isEmpty() || (! remembered && renderer.address == defaultRendererAddress))
        return;

    chooseRenderer (ChangeSource::host, renderer.address, renderer.name);
}

std::optional<ChosenRenderer> RendererLink::getChosenRenderer() const
{
    const juce::ScopedLock guard (lock());
    return rendererChoice.getUserChoice();
}

ChosenRenderer RendererLink::getRendererInUse() const
{
    const juce::ScopedLock guard (lock());
    return rendererChoice.getInUse();
}

void RendererLink::retarget (int source, const juce::String& address)
{
    const juce::ScopedLock guard (lock());

    if (address == rendererAddress)
        return;

    rendererAddress = address;
    std::fill (objectReportTimes.begin(), objectReportTimes.end(), 0u);
    ticksSinceReceive = counterLimit;
    ticksSinceSend = 0;
    router.broadcastChanges (source, { C::rendererAddress, C::linkState });
    reconnect();
}

juce::String RendererLink::getAddress() const
{
    const juce::ScopedLock guard (lock());
    return rendererAddress;
}

void RendererLink::takeAnnouncedPort (int port)
{
    const juce::ScopedLock guard (lock());

    if (port == outPort)
        return;

    outPort = defaultOutPort;
    inPort = defaultInPort;
    ticksSinceReceive = counterLimit;
    ticksSinceSend = 0;
    router.broadcastChanges (ChangeSource::link, { C::portsReset, C::linkState });
    reconnect();
}

int RendererLink::getOutPort() const
{
    const juce::ScopedLock guard (lock());
    return outPort;
}

int RendererLink::getInPort() const
{
    const juce::ScopedLock guard (lock());
    return inPort;
}

bool RendererLink::isReceiverBound() const
{
    const juce::ScopedLock guard (lock());
    return receiverBound;
}

bool RendererLink::isAlive() const
{
    const juce::ScopedLock guard (lock());
    return aliveFor (ticksSinceReceive);
}

RendererConsole::LinkStatus RendererLink::getStatus() const
{
    const juce::ScopedLock guard (lock());

    // A count that stands at its limit says nothing about when the renderer
    // last reported: it is where every new address starts.
    const auto sinceReport = ticksSinceReceive >= counterLimit ? RendererConsole::noReport : router.getTickPeriodMs() * ticksSinceReceive;
    return { rendererAddress, aliveFor (ticksSinceReceive), sinceReport };
}

std::vector<RemoteEntry> RendererLink::getRecentRemotes()
{
    return discovery.getRecentRemotes();
}

bool RendererLink::aliveFor (int ticks) const noexcept
{
    return static_cast<std::int64_t> (router.getTickPeriodMs()) * ticks < aliveLimitMs;
}

void RendererLink::disconnectSockets()
{
    sender.reset();
    inbox.close();
    // What the former target sent is not applied any more.
    inbox.forgetWaiting();
}

void RendererLink::reconnect()
{
    const juce::ScopedLock guard (lock());
    disconnectSockets();

    // Without the broadcast option the system refuses to send to a broadcast
    // address, whatever the target says.
    sender = std::make_unique<juce::DatagramSocket> (false);

    if (! sender->bindToPort (0))
        sender.reset();

    updateSources (juce::IPAddress::getAllAddresses (false));
    receiverBound = inbox.open (inPort);
}

bool RendererLink::followsOwnAddresses() const
{
    return rendererIsLocal;
}

void RendererLink::updateOwnAddresses (const juce::Array<juce::IPAddress>& ownAddresses)
{
    updateSources (ownAddresses);
}

void RendererLink::updateSources (const juce::Array<juce::IPAddress>& ownAddresses)
{
    const juce::ScopedLock guard (lock());
    const auto hostAddresses = discoveredAddress == rendererAddress ? discoveredHostAddresses : juce::StringArray();
    const auto sources = AcceptedSources::forTarget (rendererAddress, hostAddresses, ownAddresses);
    inbox.acceptFrom (sources);
    rendererIsLocal = sources.isLocal();
}

//==============================================================================
void RendererLink::applyDiscoveredRemotes (const std::vector<RemoteEntry>& remotes)
{
    // Discovery takes answers only from hosts on a local link; an address
    // that names no single host is no renderer, whoever reports it.
    std::vector<RemoteEntry> renderers;
    std::copy_if (remotes.begin(), remotes.end(), std::back_inserter (renderers),
                  [] (const RemoteEntry& entry) { return TargetAddress::namesOneHost (juce::String (entry.address)); });

    const juce::ScopedLock guard (lock());
    const auto outcome = rendererChoice.apply (renderers);

    if (! outcome.inUse)
        return;

    const auto& renderer = *outcome.inUse;
    discoveredAddress = juce::String (renderer.address);
    discoveredHostAddresses.clear();

    for (const auto& address : renderer.hostAddresses)
        discoveredHostAddresses.add (juce::String (address));

    router.broadcastChange (C::rendererAddress);

    if (outcome.move)
    {
        retarget (ChangeSource::link, discoveredAddress);
        takeAnnouncedPort (renderer.port);
    }

    // The same renderer found again may give other addresses for its host.
    updateSources (juce::IPAddress::getAllAddresses (false));
}

bool RendererLink::sendMessage (const OscMessageWriter& message)
{
    const juce::ScopedLock guard (lock());
    OscMessageWriter::Datagram datagram;
    const auto size = static_cast<int> (message.writeDatagram (datagram));

    if (size == 0 || sender == nullptr || sender->write (rendererAddress, outPort, datagram.data(), size) != size)
        return false;

    ticksSinceSend = 0;
    return true;
}

int RendererLink::saturatingIncrement (int counter) noexcept
{
    return counter < counterLimit ? counter + 1 : counter;
}

//==============================================================================
void RendererLink::addInstance (const CPlugin& instance)
{
    if (const auto [request, added] = requests.emplace (&instance, ObjectRequest {}); added)
        ++unconfirmedRequests;
}

void RendererLink::forgetInstance (const CPlugin& instance)
{
    const auto request = requests.find (&instance);

    if (request == requests.end())
        return;

    if (! request->second.confirmed)
        --unconfirmedRequests;

    requests.erase (request);
}

void RendererLink::appendSettings (juce::MemoryBlock& destination) const
{
    // A session whose renderer discovery chose keeps the bare record.
    if (const auto chosen = getChosenRenderer())
        ChosenRendererExtension::appendTo (destination, *chosen);
}

void RendererLink::restore (const CPlugin& instance, const RestoredState& saved)
{
    const juce::ScopedLock guard (lock());

    // A restored session asks for its object once more.
    if (const auto request = requests.find (&instance); request != requests.end() && request->second.confirmed)
    {
        request->second.confirmed = false;
        ++unconfirmedRequests;
    }

    // Only into a process where the user has chosen none yet, so that the
    // first restored instance of a session brings its renderer back and later
    // ones do not fight over it.
    const auto chosen = ChosenRendererExtension::readAfterRecord (saved.data, saved.size);
    restoreRenderer (chosen ? *chosen : ChosenRenderer { saved.record.rendererAddress, {} }, chosen.has_value());
}

//==============================================================================
void RendererLink::beginTick (const InstanceList& instances)
{
    const auto periodMs = static_cast<std::int64_t> (router.getTickPeriodMs());
    idle = periodMs * ticksSinceReceive > idleLimitMs || periodMs * ticksSinceSend > idleLimitMs;
    tickTempo = instances.getFirst()->getTempo();
}

ChangeCodeSet RendererLink::sendChangesOf (CPlugin& plugin, ChangeCodeSet pending)
{
    const auto layerNumber = plugin.getIntegerValue (P::layerNumber);
    ChangeCodeSet recorded;

    for (const auto& message : OscAddressSpace::getOutgoingMessages())
    {
        // The first instance's position goes out before the tempo; the
        // requests follow the positions.
        if (message.code == C::layerNumber)
            sendRequests (plugin, recorded);

        const auto suppressed = message.code == C::position1 && plugin.getActivePosition() == CPlugin::partnerPosition;

        if (pending.contains (message.code) && ! suppressed)
        {
            if (sendOutgoing (plugin, message, layerNumber))
                idle = false;

            recorded.insert (message.code);
        }

        // Both positions form the tick's first step; the tempo check follows each step.
        if (message.code != C::position1)
            sendTempoIfChanged();
    }

    // The coordinate mode travels nowhere, but it was handled in this tick.
    if (pending.contains (C::coordinate))
        recorded.insert (C::coordinate);

    return recorded;
}

void RendererLink::sendRequests (CPlugin& plugin, ChangeCodeSet& recorded)
{
    const auto found = requests.find (&plugin);

    if (found == requests.end())
        return;

    auto& request = found->second;
    const auto objectNumber = plugin.getObjectNumber();

    if (plugin.peekChange (ConsumerSlot::controller, C::objectIdentity) && objectNumber != request.requestedNumber)
    {
        if (sendMessage (OscAddressSpace::requestMessage (objectNumber)))
            idle = false;

        recorded.insert (C::objectIdentity);
        request.requestedNumber = objectNumber;
    }

    // Asks once more after about 2.3 s, which covers an instance whose number
    // was given at registration, when no request code reached this slot.
    if (! request.confirmed && request.ticks > repeatedRequestTicks)
    {
        sendMessage (OscAddressSpace::requestMessage (objectNumber));

        if (receiverBound)
        {
            request.confirmed = true;
            --unconfirmedRequests;
        }
    }

    ++request.ticks;
}

bool RendererLink::sendOutgoing (CPlugin& plugin, const OscAddressSpace::OutgoingMessage& message, int layerNumber)
{
    using Argument = OscAddressSpace::Argument;
    const auto objectNumber = plugin.getObjectNumber();
    OscMessageWriter osc;
    OscAddressSpace::writeAddress (osc, message, objectNumber, layerNumber);

    switch (message.argument)
    {
        case Argument::position1:
            osc.addFloat32 (plugin.getParameterValue (P::x))
                .addFloat32 (plugin.getParameterValue (P::y))
                .addFloat32 (plugin.getParameterValue (P::z));
            break;

        case Argument::position2:
            osc.addFloat32 (plugin.getParameterValue (P::x2))
                .addFloat32 (plugin.getParameterValue (P::y2))
                .addFloat32 (plugin.getParameterValue (P::z2));
            break;

        case Argument::objectNumber:
            osc.addInt32 (objectNumber);
            break;

        case Argument::layerLevel:
            osc.addFloat32 (OscAddressSpace::roundLayerLevel (plugin.getParameterValue (message.parameterIndex)));
            break;

        case Argument::floatValue:
            osc.addFloat32 (plugin.getParameterValue (message.parameterIndex));
            break;

        case Argument::intValue:
            osc.addInt32 (static_cast<juce::int32> (std::nearbyint (plugin.getParameterValue (message.parameterIndex))));
            break;
    }

    return sendMessage (osc);
}

void RendererLink::passTurns()
{
    // Of the turns of instances with nothing to send, the tempo check after
    // the first one's first step is all that would send anything.
    sendTempoIfChanged();
}

void RendererLink::sendTempoIfChanged()
{
    if (tickTempo == lastTempoSent)
        return;

    sendMessage (OscAddressSpace::tempoMessage (tickTempo));
    lastTempoSent = tickTempo;
}

void RendererLink::endTick (const InstanceList& instances)
{
    sendKeepAlive (*instances.getFirst());
    countTick();
}

void RendererLink::sendKeepAlive (const CPlugin& first)
{
    if (! idle)
        return;

    if (++keepAliveTicks > keepAliveIdleTicks)
    {
        sendMessage (OscAddressSpace::tempoMessage (first.getTempo()));
        keepAliveTicks = 0;
    }
}

void RendererLink::countTick()
{
    const auto wasAlive = aliveFor (ticksSinceReceive);
    ticksSinceReceive = saturatingIncrement (ticksSinceReceive);
    ticksSinceSend = saturatingIncrement (ticksSinceSend);

    if (wasAlive && ! aliveFor (ticksSinceReceive))
        router.broadcastChange (C::linkState);
}

//==============================================================================
std::optional<ObjectReport> RendererLink::decode (const IncomingReport& report)
{
    if (! report.carriesValue())
        return {};

    const auto& route = report.getRoute();
    ObjectReport decoded;
    decoded.code = route.code;
    decoded.parameterIndex = route.parameterIndex;
    decoded.value = firstValue (report);

    switch (route.kind)
    {
        case Route::Kind::masterLevel:
        case Route::Kind::masterOn:
            decoded.reach = ObjectReport::Reach::everyInstance;
            return decoded;

        case Route::Kind::object:
            decoded.objectNumber = route.objectNumber;

            if (route.code == C::position1)
                decoded.position = ReportedPosition::plainOf (report.floatAt (0), report.floatAt (1), report.floatAt (2));

            if (route.code == C::layerLevel || route.code == C::layerOn)
                decoded.layer = route.layerNumber;

            return decoded;

        case Route::Kind::ignored:
            break;
    }

    return {};
}

void RendererLink::applyReport (const IncomingReport& report)
{
    if (const auto decoded = decode (report))
    {
        {
            const juce::ScopedLock guard (lock());
            noteHeard (*decoded);
        }

        router.applyReports (&*decoded, 1, ChangeSource::link, {});
    }
}

void RendererLink::hear (const IncomingReport& report)
{
    const auto decoded = decode (report);

    if (! decoded)
        return;

    {
        const juce::ScopedLock guard (lock());

        // Read before the link turned to another renderer: that one never said it.
        if (! inbox.isHandingCurrent())
            return;

        noteHeard (*decoded);
    }

    router.applyReports (&*decoded, 1, ChangeSource::link, inbox.getHandingFreshness());
}

void RendererLink::noteHeard (const ObjectReport& report)
{
    // Only what the renderer says of an object shows that it runs.
    if (report.reach != ObjectReport::Reach::object)
        return;

    noteObjectReport (report.objectNumber);
    noteSignOfLife();
}

void RendererLink::noteSignOfLife()
{
    const auto wasAlive = aliveFor (ticksSinceReceive);
    ticksSinceReceive = 0;

    if (! wasAlive)
        router.broadcastChange (C::linkState);
}

void RendererLink::noteObjectReport (int objectNumber)
{
    // The number comes from the datagram: only the numbers an instance can
    // have are kept.
    if (objectNumber < 0 || objectNumber >= static_cast<int> (objectReportTimes.size()))
        return;

    // The counter's 0 means "none"; a report in the one millisecond it reads 0 counts from 1.
    objectReportTimes[static_cast<std::size_t> (objectNumber)] = std::max (1u, juce::Time::getMillisecondCounter());
}

int RendererLink::getMillisecondsSinceObjectReport (int objectNumber) const
{
    if (objectNumber < 0 || objectNumber >= static_cast<int> (objectReportTimes.size()))
        return SessionEntry::noReport;

    const auto reported = objectReportTimes[static_cast<std::size_t> (objectNumber)];

    if (reported == 0)
        return SessionEntry::noReport;

    // Unsigned subtraction stays right across the counter's wrap.
    const auto elapsed = juce::Time::getMillisecondCounter() - reported;
    return static_cast<int> (std::min<juce::uint32> (elapsed, static_cast<juce::uint32> (std::numeric_limits<int>::max())));
}

} // namespace cmachine
