#include "link/RendererLink.h"

#include "core/CPlugin.h"
#include "link/SessionView.h"
#include "link/TargetAddress.h"

namespace cmachine
{

namespace
{
namespace C = ChangeCode;
namespace P = ParameterIndex;
} // namespace

// The link, the editor's console and the session count "no report" alike.
static_assert (RendererLiveness::noReport == RendererConsole::noReport && RendererLiveness::noReport == SessionEntry::noReport);

//==============================================================================
RendererLink::RendererLink (LinkRouter& routerToUse, SessionEngine& sessionToUse)
    : router (routerToUse),
      session (sessionToUse),
      liveness (router.getTickPeriodMs(), static_cast<int> (getHostParameterInfo (P::objectNumber).end))
{
}

void RendererLink::close()
{
    const juce::ScopedLock guard (lock());
    disconnectSockets();
}

void RendererLink::retarget (int source, const juce::String& address)
{
    const juce::ScopedLock guard (lock());

    if (address == rendererAddress)
        return;

    rendererAddress = address;
    liveness.forgetObjectReports();
    liveness.startOver();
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
    liveness.startOver();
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

bool RendererLink::isReceiverBound() const { return session.isReportPortHeld(); }

bool RendererLink::isAlive() const
{
    const juce::ScopedLock guard (lock());
    return liveness.isAlive();
}

RendererConsole::LinkStatus RendererLink::getStatus() const
{
    const juce::ScopedLock guard (lock());
    return { rendererAddress, liveness.isAlive(), liveness.getMillisecondsSinceReport(), {}, {}, sender.getResolution().notFound };
}

void RendererLink::disconnectSockets()
{
    sender.setTarget ({}, 0);
    inbox.close();
    // What the former target sent is not applied any more.
    inbox.forgetWaiting();
}

void RendererLink::reconnect()
{
    const juce::ScopedLock guard (lock());
    disconnectSockets();

    // A host name is looked up by the sending thread, never here: this runs
    // under the link lock, on the message thread or a host's.
    sender.setTarget (rendererAddress.toStdString(), static_cast<std::uint16_t> (outPort));
    updateSources (juce::IPAddress::getAllAddresses (false));
    inbox.openForDeliveries();

    // A port another program held may be free now.
    session.reopenReportPort();
}

bool RendererLink::followsOwnAddresses() const
{
    return rendererIsLocal;
}

void RendererLink::updateOwnAddresses (const juce::Array<juce::IPAddress>& ownAddresses)
{
    updateSources (ownAddresses);
}

void RendererLink::setRendererHost (const juce::String& address, const juce::StringArray& hostAddresses)
{
    const juce::ScopedLock guard (lock());
    discoveredAddress = address;
    discoveredHostAddresses = hostAddresses;
}

void RendererLink::updateSources (const juce::Array<juce::IPAddress>& ownAddresses)
{
    const juce::ScopedLock guard (lock());
    const auto hostAddresses = discoveredAddress == rendererAddress ? discoveredHostAddresses : juce::StringArray();
    const auto sources = AcceptedSources::forTarget (getSourcesTarget(), hostAddresses, ownAddresses);
    inbox.acceptFrom (sources);
    session.setSources (sources.getFilter());
    rendererIsLocal = sources.isLocal();
}

juce::String RendererLink::getSourcesTarget() const
{
    if (TargetAddress::isIPv4 (rendererAddress))
        return rendererAddress;

    // A renderer known by its host name reports from where the name was found.
    const auto found = sender.getResolution().address;
    return found == 0 ? juce::String() : juce::IPAddress (reinterpret_cast<const juce::uint8*> (&found)).toString();
}

void RendererLink::followResolvedAddress()
{
    const auto revision = sender.getResolution().revision;

    if (revision == resolutionSeen)
        return;

    resolutionSeen = revision;
    updateSources (juce::IPAddress::getAllAddresses (false));
}

bool RendererLink::sendMessage (const OscMessageWriter& message)
{
    // Only the tick sends, which holds the link lock.
    OscMessageWriter::Datagram datagram;
    const auto size = message.writeDatagram (datagram);

    if (size == 0 || ! sender.post ({ datagram.data(), size }))
        return false;

    liveness.noteSent();
    return true;
}

//==============================================================================
void RendererLink::addInstance (const CPlugin& instance)
{
    requests.add (instance);
}

void RendererLink::forgetInstance (const CPlugin& instance)
{
    requests.forget (instance);
}

void RendererLink::restore (const CPlugin& instance, const RestoredState&)
{
    // A restored session asks for its object once more.
    const juce::ScopedLock guard (lock());
    requests.askAgain (instance);
}

//==============================================================================
void RendererLink::beginTick (const InstanceList& instances)
{
    followResolvedAddress();
    idle = liveness.isIdle();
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
    const auto numberChanged = plugin.peekChange (ConsumerSlot::controller, C::objectIdentity);
    const auto turn = requests.take (plugin, plugin.getObjectNumber(), numberChanged, session.isReportPortHeld(), [this] (int objectNumber) {
        return sendMessage (OscAddressSpace::requestMessage (objectNumber));
    });

    if (turn.askedForNewNumber)
        recorded.insert (C::objectIdentity);

    if (turn.newNumberSent)
        idle = false;
}

bool RendererLink::sendOutgoing (CPlugin& plugin, const OscAddressSpace::OutgoingMessage& message, int layerNumber)
{
    return sendMessage (OscAddressSpace::messageOf (message, plugin, layerNumber));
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
    sender.handOver();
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
    if (liveness.countTick())
        router.broadcastChange (C::linkState);
}

//==============================================================================
void RendererLink::applyReport (const IncomingReport& report)
{
    if (const auto decoded = report.toObjectReport())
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
    const auto decoded = report.toObjectReport();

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
    if (report.reach == ObjectReport::Reach::object && liveness.noteObjectReport (report.objectNumber))
        router.broadcastChange (C::linkState);
}

int RendererLink::getMillisecondsSinceObjectReport (int objectNumber) const
{
    return liveness.getMillisecondsSinceObjectReport (objectNumber);
}

} // namespace cmachine
