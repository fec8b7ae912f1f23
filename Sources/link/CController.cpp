#include "link/CController.h"

#include "core/CPlugin.h"
#include "link/TargetAddress.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace cmachine
{

std::atomic<CController*> CController::instance { nullptr };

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

int integerPart (float value)
{
    return static_cast<int> (juce::jlimit (-1.0e9f, 1.0e9f, value));
}

bool oscIsOn (const CPlugin& plugin)
{
    return integerPart (plugin.getParameterValue (P::oscOn)) == 1;
}

bool pairIsOn (const CPlugin& plugin)
{
    return plugin.getParameterValue (P::pairOn) != 0.0f;
}
} // namespace

//==============================================================================
CController* CController::getInstance()
{
    if (auto* existing = instance.load())
        return existing;

    return new CController();
}

CController* CController::getInstanceWithoutCreating() noexcept
{
    return instance.load();
}

CController::CController()
{
    instance.store (this);
    startDiscovery();

    {
        const juce::ScopedLock guard (linkLock);
        timerPeriodMs = defaultTimerPeriodMs;
        broadcastChange (C::timerPeriod);
        startTimer (timerPeriodMs);
    }

    setRendererAddress (ChangeSource::link, defaultRendererAddress);
    setRendererPort (defaultInPort);

    // Only a fully built controller may hear from discovery; its first browse
    // lasts at least a second, so no report is missed.
    discovery.setRemoteListener (this);
}

void CController::startDiscovery()
{
    discovery.setHostName (MDNSHandler::localHostName());
    discovery.setServicePort (static_cast<std::uint16_t> (defaultInPort));
    discovery.setServiceType (pluginServiceType);
    discovery.raiseCommand (MDNSHandler::HandlerCommand::start);
}

CController::~CController()
{
    stopTimer();

    // A browse that ends now would reopen the sockets from its own thread:
    // detaching waits for a report in progress (which needs linkLock, so it is
    // not held here) and lets no later one in. Only then are the sockets
    // closed. The handler's threads end with it, after this body.
    discovery.setRemoteListener (nullptr);

    const juce::ScopedLock guard (linkLock);
    disconnectSockets();
    adm.close();
    instances.clear();
    instance.store (nullptr);
}

//==============================================================================
int CController::addInstance (CPlugin& newInstance)
{
    const juce::ScopedLock registry (registryLock);
    auto highest = newInstance.getObjectNumber();
    int index = 0;

    {
        const juce::ScopedLock guard (linkLock);

        for (auto* registered : instances)
            highest = std::max (highest, registered->getObjectNumber());

        instances.add (&newInstance);
        broadcastChange (C::instanceList);
        index = instances.size() - 1;
    }

    newInstance.setParameterValue (ChangeSource::link, P::objectNumber, static_cast<float> (highest + 1));
    return index;
}

void CController::removeInstance (CPlugin* leaving)
{
    {
        const juce::ScopedLock registry (registryLock);
        const juce::ScopedLock guard (linkLock);
        const auto index = instances.indexOf (leaving);

        // Only a registered instance, or the last caller of an empty controller,
        // may take the controller down: an unknown caller must not pull it from
        // under the instances that still use it.
        if (index < 0 && ! instances.isEmpty())
            return;

        if (instances.size() > 1)
        {
            instances.remove (index);
            broadcastChange (C::instanceList);
            return;
        }

        instances.clear();
    }

    delete this;
}

int CController::getNumInstances() const
{
    const juce::ScopedLock guard (linkLock);
    return instances.size();
}

//==============================================================================
void CController::setRendererAddress (int source, const juce::String& address)
{
    if (! TargetAddress::namesOneHost (address))
        return;

    const juce::ScopedLock guard (linkLock);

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

void CController::chooseRenderer (int source, const juce::String& address, const std::string& name)
{
    if (! TargetAddress::namesOneHost (address))
        return;

    const juce::ScopedLock guard (linkLock);
    rendererChoice.chooseByUser ({ address, name });
    retarget (source, address);
}

void CController::restoreRenderer (const ChosenRenderer& renderer, bool remembered)
{
    const juce::ScopedLock guard (linkLock);

    // Every instance of a session saves the same renderer, and later ones must
    // not fight over it. An empty address (from a short or foreign record)
    // would cut the link for every instance.
    if (rendererChoice.getUserChoice() || renderer.address.isEmpty() || (! remembered && renderer.address == defaultRendererAddress))
        return;

    chooseRenderer (ChangeSource::host, renderer.address, renderer.name);
}

std::optional<ChosenRenderer> CController::getChosenRenderer() const
{
    const juce::ScopedLock guard (linkLock);
    return rendererChoice.getUserChoice();
}

ChosenRenderer CController::getRendererInUse() const
{
    const juce::ScopedLock guard (linkLock);
    return rendererChoice.getInUse();
}

void CController::retarget (int source, const juce::String& address)
{
    const juce::ScopedLock guard (linkLock);

    if (address == rendererAddress)
        return;

    rendererAddress = address;
    ticksSinceReceive = counterLimit;
    ticksSinceSend = 0;
    broadcastChanges (source, { C::rendererAddress, C::linkState });
    reconnect();
}

juce::String CController::getRendererAddress() const
{
    const juce::ScopedLock guard (linkLock);
    return rendererAddress;
}

void CController::setRendererPort (int port)
{
    const juce::ScopedLock guard (linkLock);

    if (port == outPort)
        return;

    // The ports are fixed; a different port only restarts the link.
    outPort = defaultOutPort;
    inPort = defaultInPort;
    ticksSinceReceive = counterLimit;
    ticksSinceSend = 0;
    broadcastChanges (ChangeSource::link, { C::portsReset, C::linkState });
    reconnect();
}

int CController::getOutPort() const
{
    const juce::ScopedLock guard (linkLock);
    return outPort;
}

int CController::getInPort() const
{
    const juce::ScopedLock guard (linkLock);
    return inPort;
}

bool CController::isReceiverBound() const
{
    const juce::ScopedLock guard (linkLock);
    return receiverBound;
}

bool CController::isLinkAlive() const
{
    const juce::ScopedLock guard (linkLock);
    return linkAliveFor (ticksSinceReceive);
}

CController::LinkStatus CController::getLinkStatus() const
{
    const juce::ScopedLock guard (linkLock);

    // A count that stands at its limit says nothing about when the renderer
    // last reported: it is where every new address starts.
    const auto sinceReport = ticksSinceReceive >= counterLimit ? noReport : timerPeriodMs * ticksSinceReceive;
    return { rendererAddress, linkAliveFor (ticksSinceReceive), sinceReport };
}

std::vector<RemoteEntry> CController::getRecentRemotes()
{
    return discovery.getRecentRemotes();
}

bool CController::linkAliveFor (int ticks) const noexcept
{
    return static_cast<std::int64_t> (timerPeriodMs) * ticks < aliveLimitMs;
}

void CController::disconnectSockets()
{
    sender.reset();
    inbox.close();
}

void CController::reconnect()
{
    const juce::ScopedLock guard (linkLock);
    disconnectSockets();

    // Without the broadcast option the system refuses to send to a broadcast
    // address, whatever the target says.
    sender = std::make_unique<juce::DatagramSocket> (false);

    if (! sender->bindToPort (0))
        sender.reset();

    updateRendererSources();
    receiverBound = inbox.open (inPort);
}

//==============================================================================
bool CController::setAdmSettings (const AdmSettings& settings)
{
    if (! settings.isWellFormed() || settings.listenPort == defaultInPort || settings.listenPort == defaultOutPort
        || ! TargetAddress::namesOneHost (settings.targetAddress))
        return false;

    const auto ownAddresses = juce::IPAddress::getAllAddresses (false);

    if (settings.targetPort == settings.listenPort && RendererSources::forTarget (settings.targetAddress, {}, ownAddresses).isLocal())
        return false;

    const juce::ScopedLock guard (linkLock);

    if (settings == admSettings)
        return true;

    admSettings = settings;
    adm.configure (admSettings, ownAddresses);

    // A target that starts listening now knows nothing of the objects yet.
    for (auto* registered : instances)
        registered->admObjectNumber = CPlugin::noAdmObject;

    broadcastChange (C::linkState);
    return true;
}

AdmSettings CController::getAdmSettings() const
{
    const juce::ScopedLock guard (linkLock);
    return admSettings;
}

CController::AdmStatus CController::getAdmStatus() const
{
    const juce::ScopedLock guard (linkLock);
    return { adm.isSending(), adm.isListening(), adm.getDatagramsFromStrangers(), adm.getMessagesIgnored() };
}

void CController::updateRendererSources()
{
    const juce::ScopedLock guard (linkLock);
    const auto hostAddresses = discoveredAddress == rendererAddress ? discoveredHostAddresses : juce::StringArray();
    const auto ownAddresses = juce::IPAddress::getAllAddresses (false);
    const auto sources = RendererSources::forTarget (rendererAddress, hostAddresses, ownAddresses);
    inbox.acceptFrom (sources);
    adm.updateSources (ownAddresses);
    rendererIsLocal = sources.isLocal();
    ticksSinceSourcesRead = 0;
}

//==============================================================================
void CController::applyDiscoveredRemotes (const std::vector<RemoteEntry>& remotes)
{
    // Discovery takes answers only from hosts on a local link; an address
    // that names no single host is no renderer, whoever reports it.
    std::vector<RemoteEntry> renderers;
    std::copy_if (remotes.begin(), remotes.end(), std::back_inserter (renderers),
                  [] (const RemoteEntry& entry) { return TargetAddress::namesOneHost (juce::String (entry.address)); });

    const juce::ScopedLock guard (linkLock);
    const auto outcome = rendererChoice.apply (renderers);

    if (! outcome.inUse)
        return;

    const auto& renderer = *outcome.inUse;
    discoveredAddress = juce::String (renderer.address);
    discoveredHostAddresses.clear();

    for (const auto& address : renderer.hostAddresses)
        discoveredHostAddresses.add (juce::String (address));

    broadcastChange (C::rendererAddress);

    if (outcome.move)
    {
        retarget (ChangeSource::link, discoveredAddress);
        setRendererPort (renderer.port);
    }

    // The same renderer found again may give other addresses for its host.
    updateRendererSources();
}

void CController::broadcastChange (int code)
{
    const juce::ScopedLock guard (linkLock);

    for (auto* registered : instances)
        registered->postChange (ChangeSource::link, code);
}

void CController::broadcastChanges (int source, ChangeCodeSet codes)
{
    const juce::ScopedLock guard (linkLock);

    for (auto* registered : instances)
        codes.forEach ([&] (int code) { registered->postChange (source, code); });
}

bool CController::sendMessage (const OscMessageWriter& message)
{
    const juce::ScopedLock guard (linkLock);
    OscMessageWriter::Datagram datagram;
    const auto size = static_cast<int> (message.writeDatagram (datagram));

    if (size == 0 || sender == nullptr || sender->write (rendererAddress, outPort, datagram.data(), size) != size)
        return false;

    ticksSinceSend = 0;
    return true;
}

int CController::saturatingIncrement (int counter) noexcept
{
    return counter < counterLimit ? counter + 1 : counter;
}

//==============================================================================
void CController::timerCallback()
{
    const juce::ScopedLock registry (registryLock);

    {
        const juce::ScopedLock guard (linkLock);

        if (instances.isEmpty())
            return;

        TickState state { static_cast<std::int64_t> (timerPeriodMs) * ticksSinceReceive > idleLimitMs
                              || static_cast<std::int64_t> (timerPeriodMs) * ticksSinceSend > idleLimitMs,
                          instances.getFirst()->getTempo() };

        // The count is read again after each instance.
        for (int index = 0; index < instances.size(); ++index)
            sendChangesOf (*instances.getUnchecked (index), state);

        sendKeepAlive (state);
        answerAdmQueries();
        countTick();

        // This computer's addresses may change while the renderer (or the ADM-OSC
        // target) runs on it.
        if ((rendererIsLocal || adm.isTargetLocal()) && ++ticksSinceSourcesRead >= ownAddressTicks)
            updateRendererSources();
    }

    // The host hears of the gestures that end and the changes that waited
    // for it with linkLock free.
    for (auto* registered : instances)
        registered->tickGestures();
}

void CController::sendChangesOf (CPlugin& plugin, TickState& state)
{
    const auto oscOn = integerPart (plugin.getParameterValue (P::oscOn));
    const auto layerNumber = integerPart (plugin.getParameterValue (P::layerNumber));
    plugin.sentCodes.store ({});

    // The value codes are taken in one step at the start of the turn, whatever
    // "osc on" says: a change that arrives during the turn waits for the next
    // tick instead of being taken away unsent. The request code stays.
    const auto pending = plugin.takeChanges (ConsumerSlot::controller, ValueCodes);

    if (oscOn != 1)
        return;

    ChangeCodeSet recorded;

    for (const auto& message : OscAddressSpace::getOutgoingMessages())
    {
        // The first instance's position goes out before the tempo; the
        // requests follow the positions.
        if (message.code == C::layerNumber)
            sendRequests (plugin, recorded, state);

        const auto suppressed = message.code == C::position1 && plugin.getCoordinateSet() == 2;

        if (pending.contains (message.code) && ! suppressed)
        {
            if (sendOutgoing (plugin, message, layerNumber))
                state.idle = false;

            recorded.insert (message.code);
        }

        // Both positions form the tick's first step; the tempo check follows each step.
        if (message.code != C::position1)
            sendTempoIfChanged (state.tempo);
    }

    // "coordinate" travels nowhere, but it was handled in this tick.
    if (pending.contains (C::coordinate))
        recorded.insert (C::coordinate);

    sendAdmChangesOf (plugin, pending);
    plugin.sentCodes.store (recorded);
}

void CController::sendRequests (CPlugin& plugin, ChangeCodeSet& recorded, TickState& state)
{
    const auto objectNumber = plugin.getObjectNumber();

    if (plugin.peekChange (ConsumerSlot::controller, C::objectIdentity) && objectNumber != plugin.requestedObjectNumber)
    {
        if (sendMessage (OscAddressSpace::requestMessage (objectNumber)))
            state.idle = false;

        recorded.insert (C::objectIdentity);
        plugin.requestedObjectNumber = objectNumber;
    }

    // Asks once more after about 2.3 s, which covers an instance whose number
    // was given at registration, when no request code reached this slot.
    if (! plugin.requestConfirmed.load() && plugin.requestTicks.load() > repeatedRequestTicks)
    {
        sendMessage (OscAddressSpace::requestMessage (objectNumber));

        if (receiverBound)
            plugin.requestConfirmed.exchange (true);
    }

    ++plugin.requestTicks;
}

bool CController::sendOutgoing (CPlugin& plugin, const OscAddressSpace::OutgoingMessage& message, int layerNumber)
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

void CController::sendTempoIfChanged (float tempo)
{
    if (tempo == lastTempoSent)
        return;

    sendMessage (OscAddressSpace::tempoMessage (tempo));
    lastTempoSent = tempo;
}

void CController::sendKeepAlive (TickState& state)
{
    if (! state.idle)
        return;

    if (++keepAliveTicks > keepAliveIdleTicks)
    {
        sendMessage (OscAddressSpace::tempoMessage (instances.getFirst()->getTempo()));
        keepAliveTicks = 0;
    }
}

void CController::countTick()
{
    const auto wasAlive = linkAliveFor (ticksSinceReceive);
    ticksSinceReceive = saturatingIncrement (ticksSinceReceive);
    ticksSinceSend = saturatingIncrement (ticksSinceSend);

    if (wasAlive && ! linkAliveFor (ticksSinceReceive))
        broadcastChange (C::linkState);
}

//==============================================================================
void CController::sendAdmChangesOf (CPlugin& plugin, ChangeCodeSet pending)
{
    if (! adm.isSending())
        return;

    using Kind = AdmLink::Kind;
    const auto objectNumber = plugin.getObjectNumber();
    const auto nameRevision = plugin.getTrackNameRevision();
    // A new object number, or a target that has just been set: all of it.
    const auto everything = objectNumber != plugin.admObjectNumber;
    const auto formChanged = everything || pending.contains (C::coordinate);
    const auto positionKind = integerPart (plugin.getParameterValue (P::coordinate)) == 1 ? Kind::aed : Kind::xyz;
    const auto values = admValuesOf (plugin, false);

    if (formChanged || (pending.contains (C::position1) && plugin.getCoordinateSet() != 2))
        adm.sendValue (objectNumber, positionKind, values);

    // As on the renderer's link, a change of the second position goes to the
    // pair object whether the pair is on or not; unasked, only while it is on.
    if (pending.contains (C::position2) || (formChanged && pairIsOn (plugin)))
        adm.sendValue (objectNumber + 1, positionKind, admValuesOf (plugin, true));

    for (const auto& [code, kind] : { std::pair { int { C::layerLevel }, Kind::gain },
                                      std::pair { int { C::layerOn }, Kind::mute },
                                      std::pair { int { C::width }, Kind::width } })
        if (everything || pending.contains (code))
            adm.sendValue (objectNumber, kind, values);

    if (everything || nameRevision != plugin.admNameRevision)
        if (const auto name = plugin.getTrackName(); name.isNotEmpty())
            adm.sendName (objectNumber, name);

    plugin.admObjectNumber = objectNumber;
    plugin.admNameRevision = nameRevision;
}

void CController::answerAdmQueries()
{
    adm.takeQueries ([this] (int objectNumber, std::uint16_t kinds) { answerAdmQueriesFor (objectNumber, kinds); });
}

void CController::answerAdmQueriesFor (int objectNumber, std::uint16_t kinds)
{
    using Kind = AdmLink::Kind;
    const CPlugin* answering = nullptr;
    auto partner = false;

    // The object's own instance answers; failing that, the instance whose pair
    // partner it is answers for its position. Instances whose link is off
    // say nothing, as they take nothing.
    for (const auto* registered : instances)
    {
        if (! oscIsOn (*registered))
            continue;

        if (registered->getObjectNumber() == objectNumber)
        {
            answering = registered;
            partner = false;
            break;
        }

        if (answering == nullptr && registered->getObjectNumber() + 1 == objectNumber && pairIsOn (*registered))
        {
            answering = registered;
            partner = true;
        }
    }

    if (answering == nullptr)
        return;

    const auto values = admValuesOf (*answering, partner);

    for (int index = 0; index < AdmAddressSpace::kindCount; ++index)
    {
        const auto kind = static_cast<Kind> (index);

        if ((kinds & AdmAddressSpace::bitOf (kind)) == 0 || (partner && ! AdmAddressSpace::isPosition (kind)))
            continue;

        if (kind == Kind::name)
            adm.sendName (objectNumber, answering->getTrackName());
        else
            adm.sendValue (objectNumber, kind, values);
    }
}

void CController::applyAdmEntry (int objectNumber, const AdmReportTable::Entry& entry)
{
    const juce::ScopedLock registry (registryLock);
    Writes writes;
    chooseAdmWrites (objectNumber, entry, writes);
    makeWrites (writes);
}

void CController::chooseAdmWrites (int objectNumber, const AdmReportTable::Entry& entry, Writes& writes)
{
    const juce::ScopedLock guard (linkLock);
    const auto hasPosition = entry.form != AdmReportTable::Entry::Form::none;

    for (auto* registered : instances)
    {
        const auto number = registered->getObjectNumber();

        if (number == objectNumber)
            chooseAdmWritesFor (*registered, entry, writes);
        else if (hasPosition && objectNumber == number + 1 && pairIsOn (*registered))
            chooseAdmPosition (*registered, entry, true, writes); // as for the renderer's reports, no echo rule on this path
    }

    adm.noteQueries (objectNumber, entry.queries);
}

void CController::chooseAdmWritesFor (CPlugin& plugin, const AdmReportTable::Entry& entry, Writes& writes)
{
    if (entry.form != AdmReportTable::Entry::Form::none && takesReport (plugin, C::position1))
        chooseAdmPosition (plugin, entry, false, writes);

    if (entry.hasGain && takesReport (plugin, C::layerLevel))
        writes.push_back ({ &plugin, P::layerLevel, AdmMapping::decibelsOf (entry.gain) });

    if (entry.hasMute && takesReport (plugin, C::layerOn))
        writes.push_back ({ &plugin, P::layerOn, entry.mute ? 0.0f : 1.0f });

    if (entry.hasWidth && takesReport (plugin, C::width))
        writes.push_back ({ &plugin, P::width, AdmMapping::widthOf (entry.width) });
}

void CController::chooseAdmPosition (CPlugin& plugin, const AdmReportTable::Entry& entry, bool partner, Writes& writes)
{
    const auto position = entry.applyTo (admValuesOf (plugin, partner).position);
    writes.push_back ({ &plugin, partner ? P::x2 : P::x, position.x });
    writes.push_back ({ &plugin, partner ? P::y2 : P::y, position.y });
    writes.push_back ({ &plugin, partner ? P::z2 : P::z, position.z });
}

AdmLink::ObjectValues CController::admValuesOf (const CPlugin& plugin, bool partner)
{
    AdmLink::ObjectValues values;
    values.position = partner ? AdmMapping::Position { plugin.getParameterValue (P::x2), plugin.getParameterValue (P::y2), plugin.getParameterValue (P::z2) }
                              : AdmMapping::Position { plugin.getParameterValue (P::x), plugin.getParameterValue (P::y), plugin.getParameterValue (P::z) };
    values.layerLevel = plugin.getParameterValue (P::layerLevel);
    values.layerOn = plugin.getParameterValue (P::layerOn) != 0.0f;
    values.width = plugin.getParameterValue (P::width);
    return values;
}

//==============================================================================
void CController::oscMessageReceived (const juce::OSCMessage& message)
{
    applyReport (IncomingReport::read (message));
}

void CController::applyReport (const IncomingReport& report)
{
    const juce::ScopedLock registry (registryLock);
    Writes writes;
    chooseWrites (report, writes);
    makeWrites (writes);
}

void CController::makeWrites (const Writes& writes)
{
    for (const auto& write : writes)
        write.instance->setParameterValue (ChangeSource::link, write.index, write.value);
}

void CController::chooseWrites (const IncomingReport& report, Writes& writes)
{
    const juce::ScopedLock guard (linkLock);

    if (instances.isEmpty())
        return;

    layerFromAddress = 0;

    if (! report.carriesValue())
        return;

    const auto& route = report.getRoute();

    switch (route.kind)
    {
        case Route::Kind::masterLevel:
        case Route::Kind::masterOn:
            chooseForEveryInstance (report, writes);
            return;

        case Route::Kind::object:
            if (route.layerNumber >= 0)
                layerFromAddress = route.layerNumber;

            chooseForObject (report, writes);
            noteSignOfLife();
            return;

        case Route::Kind::ignored:
            return;
    }
}

void CController::chooseForEveryInstance (const IncomingReport& report, Writes& writes)
{
    const auto value = firstValue (report);

    for (auto* registered : instances)
        writes.push_back ({ registered, report.getRoute().parameterIndex, value });
}

void CController::chooseForObject (const IncomingReport& report, Writes& writes)
{
    const auto& route = report.getRoute();

    for (auto* registered : instances)
    {
        const auto objectNumber = registered->getObjectNumber();

        if (objectNumber == route.objectNumber)
            chooseForInstance (*registered, report, writes);
        else if (route.code == C::position1
                 && route.objectNumber == objectNumber + 1
                 && registered->getParameterValue (P::pairOn) != 0.0f)
            chooseForPairPartner (*registered, report, writes);
    }
}

bool CController::takesReport (CPlugin& plugin, int code)
{
    // The renderer echoing what this instance just sent, a link switched off,
    // or a local change of the same kind that waits to be sent: each wins over
    // the report. A local change waits from the moment it is posted, not only
    // once the board has delivered it, or a report in between would overwrite
    // it and the renderer would never hear of it.
    return ! (plugin.sentCodes.load().contains (code)
              || ! oscIsOn (plugin)
              || plugin.isChangePending (ConsumerSlot::controller, code));
}

void CController::chooseForInstance (CPlugin& plugin, const IncomingReport& report, Writes& writes)
{
    const auto& route = report.getRoute();

    if (! takesReport (plugin, route.code))
        return;

    const auto isLayerMessage = route.code == C::layerLevel || route.code == C::layerOn;

    if (isLayerMessage && integerPart (plugin.getParameterValue (P::layerNumber)) != layerFromAddress)
        return;

    if (route.code == C::position1)
    {
        writes.push_back ({ &plugin, P::x, report.floatAt (0) });
        writes.push_back ({ &plugin, P::y, report.floatAt (1) });
        writes.push_back ({ &plugin, P::z, report.floatAt (2) });
        return;
    }

    writes.push_back ({ &plugin, route.parameterIndex, firstValue (report) });
}

void CController::chooseForPairPartner (CPlugin& plugin, const IncomingReport& report, Writes& writes)
{
    writes.push_back ({ &plugin, P::x2, report.floatAt (0) });
    writes.push_back ({ &plugin, P::y2, report.floatAt (1) });
    writes.push_back ({ &plugin, P::z2, report.floatAt (2) });
}

void CController::noteSignOfLife()
{
    const auto wasAlive = linkAliveFor (ticksSinceReceive);
    ticksSinceReceive = 0;

    if (! wasAlive)
        broadcastChange (C::linkState);
}

} // namespace cmachine
