#include "link/AdmLink.h"

#include "core/CPlugin.h"
#include "link/AdmStateExtension.h"
#include "link/RendererPorts.h"
#include "link/TargetAddress.h"

namespace cmachine
{

namespace
{
namespace C = ChangeCode;
namespace P = ParameterIndex;

bool pairIsOn (const CPlugin& plugin)
{
    return plugin.getParameterValue (P::pairOn) != 0.0f;
}
} // namespace

AdmLink::AdmLink (LinkRouter& routerToUse, SessionEngine& session)
    : router (routerToUse),
      endpoint ([this] (int objectNumber, const AdmReportTable::Entry& entry) { hear (objectNumber, entry); }, session)
{
}

//==============================================================================
bool AdmLink::setSettings (const AdmSettings& newSettings)
{
    if (! newSettings.isWellFormed() || newSettings.listenPort == RendererPorts::in
        || newSettings.listenPort == RendererPorts::out || ! TargetAddress::namesOneHost (newSettings.targetAddress))
        return false;

    const auto ownAddresses = juce::IPAddress::getAllAddresses (false);

    if (newSettings.targetPort == newSettings.listenPort
        && AcceptedSources::forTarget (newSettings.targetAddress, {}, ownAddresses).isLocal())
        return false;

    const juce::ScopedLock guard (lock());

    if (newSettings == settings)
        return true;

    settings = newSettings;
    endpoint.configure (settings, ownAddresses);

    // A target that starts listening now knows nothing of the objects yet.
    for (auto& [instance, object] : sent)
        object.objectNumber = noObject;

    everyObjectDue = true;

    router.broadcastChange (C::linkState);
    return true;
}

AdmSettings AdmLink::getSettings() const
{
    const juce::ScopedLock guard (lock());
    return settings;
}

AdmConsole::AdmStatus AdmLink::getStatus() const
{
    const juce::ScopedLock guard (lock());
    AdmConsole::AdmStatus status;
    status.sending = endpoint.isSending();
    status.listening = endpoint.isListening();
    status.relayed = endpoint.isRelayed();
    status.datagramsFromStrangers = endpoint.getDatagramsFromStrangers();
    status.messagesDropped = endpoint.getMessagesDropped();
    status.messagesClamped = endpoint.getMessagesClamped();
    status.messagesNotUsed = endpoint.getMessagesNotUsed();
    status.messagesOverBudget = endpoint.getMessagesOverBudget();
    return status;
}

bool AdmLink::waitUntilSent (std::chrono::milliseconds limit)
{
    // The sending thread takes no link lock: holding it keeps the settings,
    // and with them the thread, as they are.
    const juce::ScopedLock guard (lock());
    return endpoint.waitUntilSent (limit);
}

DatagramSender::Statistics AdmLink::getSendingStatistics() const
{
    const juce::ScopedLock guard (lock());
    return endpoint.getSendingStatistics();
}

void AdmLink::close()
{
    const juce::ScopedLock guard (lock());
    endpoint.close();
}

bool AdmLink::followsOwnAddresses() const
{
    return endpoint.isTargetLocal();
}

void AdmLink::updateOwnAddresses (const juce::Array<juce::IPAddress>& ownAddresses)
{
    endpoint.updateSources (ownAddresses);
}

//==============================================================================
void AdmLink::addInstance (const CPlugin& instance)
{
    sent[&instance] = {};
    everyObjectDue = true;
}

void AdmLink::forgetInstance (const CPlugin& instance)
{
    sent.erase (&instance);
}

void AdmLink::appendSettings (juce::MemoryBlock& destination) const
{
    // A session that never used ADM-OSC keeps the bare record.
    if (const auto current = getSettings(); current != AdmSettings {})
        AdmStateExtension::appendTo (destination, current);
}

void AdmLink::restore (const CPlugin&, const RestoredState& saved)
{
    // As with the renderer's address, the first restored instance of a
    // session that used ADM-OSC brings its settings back, and only into a
    // process where nobody has set them: every instance saves the same
    // process-wide settings, and later ones must not fight over them.
    if (const auto restored = AdmStateExtension::readAfterRecord (saved.data, saved.size))
        if (getSettings() == AdmSettings {})
            setSettings (*restored);
}

//==============================================================================
void AdmLink::beginTick (const InstanceList&)
{
    // The controller asked wantsTurns() first: this tick walks if it was due.
    everyObjectDue = false;
}

ChangeCodeSet AdmLink::sendChangesOf (CPlugin& plugin, ChangeCodeSet pending)
{
    const auto found = sent.find (&plugin);

    if (! endpoint.isSending() || found == sent.end())
        return {};

    using Kind = AdmEndpoint::Kind;
    auto& last = found->second;
    const auto objectNumber = plugin.getObjectNumber();
    const auto nameRevision = plugin.getTrackNameRevision();
    // A new object number, or a target that has just been set: all of it.
    const auto everything = objectNumber != last.objectNumber;
    const auto formChanged = everything || pending.contains (C::coordinate);
    const auto positionKind = plugin.getIntegerValue (P::coordinate) == 1 ? Kind::aed : Kind::xyz;
    const auto values = valuesOf (plugin, false);

    if (formChanged || (pending.contains (C::position1) && plugin.getActivePosition() != CPlugin::partnerPosition))
        endpoint.sendValue (objectNumber, positionKind, values);

    // As on the renderer's link, a change of the second position goes to the
    // pair object whether the pair is on or not; unasked, only while it is on.
    if (pending.contains (C::position2) || (formChanged && pairIsOn (plugin)))
        endpoint.sendValue (objectNumber + 1, positionKind, valuesOf (plugin, true));

    for (const auto& [code, kind] : { std::pair { int { C::layerLevel }, Kind::gain },
                                      std::pair { int { C::layerOn }, Kind::mute },
                                      std::pair { int { C::width }, Kind::width } })
        if (everything || pending.contains (code))
            endpoint.sendValue (objectNumber, kind, values);

    if (everything || nameRevision != last.nameRevision)
        if (const auto name = plugin.getTrackName(); name.isNotEmpty())
            endpoint.sendName (objectNumber, name);

    last = { objectNumber, nameRevision };

    // The renderer's echo rules guard what ADM-OSC reports, with the codes
    // the renderer's link handled in this turn.
    return {};
}

void AdmLink::endTick (const InstanceList& instances)
{
    answerQueries (instances);
    endpoint.flush();
}

void AdmLink::answerQueries (const InstanceList& instances)
{
    endpoint.takeQueries ([this, &instances] (int objectNumber, std::uint16_t kinds) { return answerQueriesFor (instances, objectNumber, kinds); });
}

std::uint16_t AdmLink::answerQueriesFor (const InstanceList& instances, int objectNumber, std::uint16_t kinds)
{
    using Kind = AdmEndpoint::Kind;
    const CPlugin* answering = nullptr;
    auto partner = false;

    // The object's own instance answers; failing that, the instance whose pair
    // partner it is answers for its position. Instances whose link is off
    // say nothing, as they take nothing.
    for (const auto* registered : instances)
    {
        if (! registered->isOscOn())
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
        return 0;

    const auto values = valuesOf (*answering, partner);
    std::uint16_t waiting = 0;

    for (int index = 0; index < AdmAddressSpace::kindCount; ++index)
    {
        const auto kind = static_cast<Kind> (index);

        if ((kinds & AdmAddressSpace::bitOf (kind)) == 0 || (partner && ! AdmAddressSpace::isPosition (kind)))
            continue;

        const auto answered = kind == Kind::name ? endpoint.answerName (objectNumber, answering->getTrackName())
                                                 : endpoint.answerValue (objectNumber, kind, values);

        if (! answered)
            waiting = static_cast<std::uint16_t> (waiting | AdmAddressSpace::bitOf (kind));
    }

    return waiting;
}

//==============================================================================
void AdmLink::hear (int objectNumber, const AdmReportTable::Entry& entry)
{
    {
        const juce::ScopedLock guard (lock());

        // Heard before the settings changed: not for this target, nor its queries.
        if (! endpoint.isHandingCurrent())
            return;

        endpoint.noteQueries (objectNumber, entry.queries);
    }

    std::array<ObjectReport, 4> reports;
    const auto count = decode (objectNumber, entry, reports);

    if (count > 0)
        router.applyReports (reports.data(), count, ChangeSource::link, endpoint.getHandingFreshness());
}

std::size_t AdmLink::decode (int objectNumber, const AdmReportTable::Entry& entry, std::array<ObjectReport, 4>& reports)
{
    std::size_t count = 0;
    const auto add = [&] (int code, int parameterIndex, float value) -> ObjectReport& {
        auto& report = reports[count++];
        report = {};
        report.objectNumber = objectNumber;
        report.code = code;
        report.parameterIndex = parameterIndex;
        report.value = value;
        return report;
    };

    if (! entry.isEmpty())
        add (C::position1, P::x, 0.0f).position = entry;

    if (entry.hasGain)
        add (C::layerLevel, P::layerLevel, AdmMapping::decibelsOf (entry.gain));

    if (entry.hasMute)
        add (C::layerOn, P::layerOn, entry.mute ? 0.0f : 1.0f);

    if (entry.hasWidth)
        add (C::width, P::width, AdmMapping::widthOf (entry.width));

    return count;
}

AdmEndpoint::ObjectValues AdmLink::valuesOf (const CPlugin& plugin, bool partner)
{
    AdmEndpoint::ObjectValues values;
    values.position = partner ? AdmMapping::Position { plugin.getParameterValue (P::x2), plugin.getParameterValue (P::y2), plugin.getParameterValue (P::z2) }
                              : AdmMapping::Position { plugin.getParameterValue (P::x), plugin.getParameterValue (P::y), plugin.getParameterValue (P::z) };
    values.layerLevel = plugin.getParameterValue (P::layerLevel);
    values.layerOn = plugin.getParameterValue (P::layerOn) != 0.0f;
    values.width = plugin.getParameterValue (P::width);
    return values;
}

} // namespace cmachine
