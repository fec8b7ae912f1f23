#include "link/CController.h"

#include "core/CPlugin.h"
#include "core/TickActivity.h"
#include "link/ReportRules.h"
#include "link/SessionRecords.h"

#include <algorithm>

namespace cmachine
{

std::atomic<CController*> CController::instance { nullptr };

namespace
{
namespace C = ChangeCode;
namespace P = ParameterIndex;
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

    {
        const juce::ScopedLock guard (linkLock);
        broadcastChange (C::timerPeriod);
        startTimer (timerPeriodMs);
    }

    // Joins the session of the computer's host processes (or starts it)
    // before the link opens, so that the link finds the plug-in's port there.
    session.start();

    // Only a fully built controller may hear from discovery.
    discovery.startHearing();
}

SessionEngine::Settings CController::sessionSettings()
{
    SessionEngine::Settings settings;
    settings.reportPort = static_cast<std::uint16_t> (RendererPorts::in);
    return settings;
}

SessionEngine::Hooks CController::sessionHooks()
{
    SessionEngine::Hooks hooks;
    hooks.deliver = [this] (const RelayedDatagram* datagrams, std::size_t count) { rendererLink.takeReports (datagrams, count); };
    hooks.deliverAdm = [this] (const RelayedDatagram* datagrams, std::size_t count) { admLink.takeDatagrams (datagrams, count); };
    hooks.speakingChanged = [this] (bool speaking) { discovery.speakForComputer (speaking); };
    hooks.askedFor = [this] { discovery.browseAgain(); };
    // The host's log, or standard error where it keeps none.
    hooks.log = [] (const std::string& line) { juce::Logger::writeToLog (juce::String::fromUTF8 (line.c_str())); };
    return hooks;
}

CController::~CController()
{
    stopTimer();

    // A browse that ends now would reopen the sockets from its own thread:
    // only once discovery is detached are the sockets closed. The handler's
    // threads end with the renderer's discovery, after this body.
    discovery.stopHearing();

    // Nothing more arrives for the link once its session has ended; the
    // others of the computer take over what this process did for them.
    session.stop();

    const juce::ScopedLock guard (linkLock);

    for (auto* link : links)
        link->close();

    instances.clear();
    instance.store (nullptr);
}

//==============================================================================
void CController::addInstance (CPlugin& newInstance)
{
    // The number is the computer's, one above the highest in use in any of
    // its host processes. Asking may wait a moment for the process that
    // numbers them, so no lock is held meanwhile: two instances made here
    // at once still get two numbers.
    const auto allocation = session.allocateObjectNumber (highestNumberBeside (newInstance));
    const juce::ScopedLock registry (registryLock);

    {
        const juce::ScopedLock guard (linkLock);
        instances.add (&newInstance);

        for (auto* link : links)
            link->addInstance (newInstance);

        sessionWatch.addInstance (newInstance);

        broadcastChange (C::instanceList);
    }

    newInstance.setParameterValue (ChangeSource::link, P::objectNumber, static_cast<float> (allocation.number));

    // What this process tells the session from now on shows the number taken
    // (the tick, which publishes, waits for registryLock).
    session.confirmAllocation (allocation.index);
}

int CController::highestNumberBeside (const CPlugin& newInstance) const
{
    auto highest = newInstance.getObjectNumber();

    // What another computer drives counts while one above it is still an
    // object number: a computer on the highest leaves the numbering as the
    // computer's own instances have it, with the warning where two meet.
    for (const auto& computer : session.readOtherComputers())
        if (const auto driven = computer.session.highestDriven(); driven < SessionAnnouncement::highestObject)
            highest = std::max (highest, driven);

    const juce::ScopedLock guard (linkLock);

    for (auto* registered : instances)
        highest = std::max (highest, registered->getObjectNumber());

    return highest;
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

        if (index >= 0)
        {
            for (auto* link : links)
                link->forgetInstance (*leaving);

            sessionWatch.forgetInstance (*leaving);
        }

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
void CController::appendLinkSettings (juce::MemoryBlock& destination) const
{
    // In the order sessions have always had them: ADM-OSC's, then the
    // renderer the user chose.
    for (const auto* link : links)
        link->appendSettings (destination);

    discovery.appendSettings (destination);
}

void CController::restoreLinks (const CPlugin& restored, const RestoredState& saved)
{
    const juce::ScopedLock guard (linkLock);

    for (auto* link : links)
        link->restore (restored, saved);

    discovery.restore (saved);
}

//==============================================================================
void CController::timerCallback()
{
    const juce::ScopedLock registry (registryLock);
    auto walking = false;

    {
        const juce::ScopedLock guard (linkLock);

        if (instances.isEmpty())
            return;

        walking = instancesNeedTurns();

        for (auto* link : links)
            link->beginTick (instances);

        if (walking)
            walkInstances();
        else
            passTurns();

        for (auto* link : links)
            link->endTick (instances);

        followOwnAddresses();
        publishToSession();
    }

    acrossComputers.tick();

    if (! walking)
        return;

    // The host hears of the gestures that end and the changes that waited
    // for it with linkLock free.
    for (auto* registered : instances)
        workLeft = registered->tickGestures() || workLeft;
}

bool CController::waitUntilSent (std::chrono::milliseconds limit)
{
    const auto rendererSent = rendererLink.waitUntilSent (limit);
    return admLink.waitUntilSent (limit) && rendererSent;
}

bool CController::instancesNeedTurns()
{
    // Read before the walk, so that whatever arrives during it brings the
    // next tick back to the instances.
    const auto activity = TickActivity::current();
    const auto linksWantTurns = std::any_of (links.begin(), links.end(), [] (const ObjectLink* link) { return link->wantsTurns(); });
    const auto needed = workLeft || activity != activitySeen || linksWantTurns;
    activitySeen = activity;
    return needed;
}

void CController::walkInstances()
{
    workLeft = false;
    anyLinkOn = false;

    // The count is read again after each instance.
    for (int index = 0; index < instances.size(); ++index)
        sendChangesOf (*instances.getUnchecked (index));
}

void CController::passTurns()
{
    // A quiet session costs this, however many instances it has.
    if (anyLinkOn)
        for (auto* link : links)
            link->passTurns();
}

void CController::sendChangesOf (CPlugin& plugin)
{
    plugin.setSentCodes ({});

    // The value codes are taken in one step at the start of the turn, whatever
    // "osc on" says: a change that arrives during the turn waits for the next
    // tick instead of being taken away unsent. The request code stays.
    const auto pending = plugin.takeChanges (ConsumerSlot::controller, ValueCodes);
    sessionWatch.noteTurn (plugin, pending);

    if (! plugin.isOscOn())
        return;

    anyLinkOn = true;
    ChangeCodeSet sent;

    for (auto* link : links)
        sent = sent.united (link->sendChangesOf (plugin, pending));

    plugin.setSentCodes (sent);

    // The echoes of what went out are ignored for one tick only.
    if (! sent.isEmpty())
        workLeft = true;
}

void CController::followOwnAddresses()
{
    // This computer's addresses may change while a link's target runs on it.
    const auto anyFollows = std::any_of (links.begin(), links.end(), [] (const ObjectLink* link) { return link->followsOwnAddresses(); });

    if (! anyFollows || ++ticksSinceSourcesRead < ownAddressTicks)
        return;

    ticksSinceSourcesRead = 0;
    const auto ownAddresses = juce::IPAddress::getAllAddresses (false);

    for (auto* link : links)
        link->updateOwnAddresses (ownAddresses);
}

//==============================================================================
void CController::applyReports (const ObjectReport* reports, std::size_t count, int source, const ReportFreshness& freshness)
{
    const juce::ScopedLock registry (registryLock);
    ParameterWrites writes;

    {
        const juce::ScopedLock guard (linkLock);

        if (! freshness.isFresh())
            return;

        for (std::size_t index = 0; index < count; ++index)
            ReportRules::chooseWrites (instances, reports[index], writes);
    }

    for (const auto& write : writes)
        write.instance->setParameterValue (source, write.index, write.value);

    // Counted once the values are there, so that an editor that reads the
    // session on the new count finds them.
    sessionWatch.noteWrites (writes);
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

void CController::publishToSession()
{
    // The others hear of this process's instances when what an editor shows
    // of them changed, and once a second for the times since a report.
    const auto revision = sessionWatch.getRevision();

    if (revision == publishedRevision && ++ticksSincePublished < publishTicks)
        return;

    publishedRevision = revision;
    ticksSincePublished = 0;
    std::vector<InstanceRecord> records;
    records.reserve (static_cast<std::size_t> (instances.size()));

    for (const auto* registered : instances)
        records.push_back (SessionRecords::recordOf (describe (*registered)));

    session.publish (std::move (records));
}

//==============================================================================
std::uint64_t CController::getSessionRevision() const noexcept
{
    // Each count only grows, so their sum changes whenever either does.
    return sessionWatch.getRevision() + session.getRevision();
}

SessionSnapshot CController::readSession() const
{
    SessionSnapshot snapshot;
    snapshot.revision = getSessionRevision();

    {
        const juce::ScopedLock guard (linkLock);
        snapshot.entries.reserve (static_cast<std::size_t> (instances.size()));

        for (const auto* registered : instances)
            snapshot.entries.push_back (describe (*registered));
    }

    // The computer's other host processes, as they last told.
    for (const auto& peer : session.readPeers())
        snapshot.entries.push_back (SessionRecords::entryOf (peer.record));

    for (const auto& computer : session.readOtherComputers())
        snapshot.otherComputers.push_back (SessionRecords::entryOf (computer));

    return snapshot;
}

SessionEntry CController::describe (const CPlugin& plugin) const
{
    const auto point = [&plugin] (int x, int y, int z) {
        return ObjectPoint { plugin.getParameterValue (x), plugin.getParameterValue (y), plugin.getParameterValue (z) };
    };

    SessionEntry entry;
    entry.instance = &plugin;
    entry.objectNumber = plugin.getObjectNumber();
    entry.layerNumber = plugin.getIntegerValue (P::layerNumber);
    entry.position = point (P::x, P::y, P::z);
    entry.partner = point (P::x2, P::y2, P::z2);
    entry.pairOn = plugin.getParameterValue (P::pairOn) != 0.0f;
    entry.oscOn = plugin.isOscOn();
    entry.trackName = plugin.getTrackName();
    entry.millisecondsSinceReport = rendererLink.getMillisecondsSinceObjectReport (entry.objectNumber);
    return entry;
}

//==============================================================================
void CController::setRendererAddress (int source, const juce::String& address) { discovery.setAddress (source, address); }

void CController::chooseRenderer (int source, const juce::String& address, const std::string& name)
{
    discovery.chooseRenderer (source, address, name);
}

juce::String CController::getRendererAddress() const { return rendererLink.getAddress(); }
ChosenRenderer CController::getRendererInUse() const { return discovery.getRendererInUse(); }
std::optional<ChosenRenderer> CController::getChosenRenderer() const { return discovery.getChosenRenderer(); }
std::vector<RemoteEntry> CController::getRecentRemotes() { return discovery.getRecentRemotes(); }
int CController::getOutPort() const { return rendererLink.getOutPort(); }
bool CController::isLinkAlive() const { return rendererLink.isAlive(); }
CController::LinkStatus CController::getLinkStatus() const { return discovery.getLinkStatus(); }
bool CController::setAdmSettings (const AdmSettings& settings) { return admLink.setSettings (settings); }
AdmSettings CController::getAdmSettings() const { return admLink.getSettings(); }
CController::AdmStatus CController::getAdmStatus() const { return admLink.getStatus(); }

} // namespace cmachine
