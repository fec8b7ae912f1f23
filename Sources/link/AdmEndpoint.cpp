/*
 * Writes object values and names as OSC messages and posts them to one DatagramSender, either
 * directly or as answers that must first pass the allowance. Configuring opens the sender, then
 * the inbox, and last gives the session the port and its sources. Queries wait as one bit mask per
 * object, and waitingQueries counts the masks that are not zero. The answer methods return true
 * when a query is finished, whether or not something went out, and false only when it must wait.
 */
#include "link/AdmEndpoint.h"

#include <algorithm>
#include <utility>

namespace cmachine
{

// 128 characters of at most 4 bytes each make 512 bytes, so writeName's cut by characters is
// enough to keep the string within the writer's limit.
static_assert (AdmEndpoint::longestName * 4 <= static_cast<int> (OscMessageWriter::maxStringLength),
               "a message holds the longest name in the longest UTF-8");
// The 4 bytes are the size that precedes each message inside a bundle.
static_assert (OscMessageWriter::maxDatagramSize + 4 + OscBundleWriter::headerSize <= OscBundleWriter::largestBundle,
               "a bundle holds any one message");

AdmEndpoint::AdmEndpoint (AdmInbox::Consumer consumer, SessionEngine& sessionToUse)
    : session (sessionToUse),
      inbox (std::move (consumer)),
      wantedAnswers (static_cast<std::size_t> (AdmAddressSpace::highestObject() + 1))
{
}

void AdmEndpoint::configure (const AdmSettings& settings, const juce::Array<juce::IPAddress>& ownAddresses)
{
    // The session keeps the port until it hears the new settings: a port
    // that stays is not left for another process to take meanwhile.
    stopHearing();

    if (! settings.enabled || ! settings.isWellFormed())
    {
        session.setAdmInput (0, {});
        return;
    }

    targetAddress = settings.targetAddress;
    bundling = settings.bundling;
    // The target is an IPv4 address (AdmSettings), never a name to look up.
    sender = std::make_unique<DatagramSender> ("cm adm-osc out");
    sender->setTarget (targetAddress.toStdString(), static_cast<std::uint16_t> (settings.targetPort), settings.bundling);
    // updateSources registers the port only once this is set; the inbox is opened before that, so
    // that it is ready when the session starts to deliver.
    listenPort = settings.listenPort;
    inbox.openForDeliveries();
    updateSources (ownAddresses);
}

void AdmEndpoint::close()
{
    stopHearing();
    session.setAdmInput (0, {});
}

bool AdmEndpoint::isListening() const
{
    const auto state = session.getAdmPortState();
    return listenPort != 0 && (state == SessionEngine::AdmPortState::held || state == SessionEngine::AdmPortState::relayed);
}

bool AdmEndpoint::isRelayed() const
{
    return listenPort != 0 && session.getAdmPortState() == SessionEngine::AdmPortState::relayed;
}

void AdmEndpoint::stopHearing()
{
    sender.reset();
    inbox.close();
    inbox.forgetWaiting();
    listenPort = 0;
    // Without a target nothing is accepted, and questions asked of the old
    // settings are not answered under new ones, nor count for them.
    targetAddress.clear();
    targetIsLocal = false;
    // The masks and their count are cleared together: takeQueries ends its walk when
    // waitingQueries reaches zero, so a count out of step would leave objects unanswered.
    std::fill (wantedAnswers.begin(), wantedAnswers.end(), std::uint16_t { 0 });
    waitingQueries = 0;
    firstToAnswer = 0;
    answers.reset();
    bytesAskedEarned = inbox.getReader().getBytesAsked();
}

void AdmEndpoint::updateSources (const juce::Array<juce::IPAddress>& ownAddresses)
{
    const auto sources = AcceptedSources::forTarget (targetAddress, {}, ownAddresses);
    inbox.acceptFrom (sources);
    targetIsLocal = sources.isLocal();

    // A change of this computer's addresses while the settings are off must not open a port.
    if (listenPort != 0)
        session.setAdmInput (static_cast<std::uint16_t> (listenPort), sources.getFilter());
}

bool AdmEndpoint::sendValue (int objectNumber, Kind kind, const ObjectValues& values)
{
    OscMessageWriter message;
    return writeValue (message, objectNumber, kind, values) && send (message);
}

bool AdmEndpoint::answerValue (int objectNumber, Kind kind, const ObjectValues& values)
{
    OscMessageWriter message;
    // A kind that writeValue has no value for counts as answered; reported as false, its query
    // would wait for ever.
    return ! writeValue (message, objectNumber, kind, values) || answer (message, objectNumber, kind);
}

bool AdmEndpoint::writeValue (OscMessageWriter& message, int objectNumber, Kind kind, const ObjectValues& values)
{
    // The address is written before the kind is checked, so a message for which this returns false
    // is incomplete and must not be sent.
    AdmAddressSpace::writeAddress (message, objectNumber, kind);

    if (AdmAddressSpace::isCartesianPosition (kind))
    {
        const auto cartesian = AdmMapping::toCartesian (values.position);
        const float coordinates[] { cartesian.x, cartesian.y, cartesian.z };
        addCoordinates (message, kind, coordinates);
    }
    else if (AdmAddressSpace::isSphericalPosition (kind))
    {
        const auto spherical = AdmMapping::toSpherical (values.position);
        // ADM-OSC's distance ends at 1: beyond the sphere, the same direction at 1.
        const float coordinates[] { spherical.azimuth, spherical.elevation, std::min (spherical.distance, 1.0f) };
        addCoordinates (message, kind, coordinates);
    }
    else if (kind == Kind::gain)
    {
        message.addFloat32 (AdmMapping::gainOf (values.layerLevel));
    }
    else if (kind == Kind::mute)
    {
        // The parameter says on where ADM-OSC says muted, so a layer that is on goes out as 0.
        message.addInt32 (values.layerOn ? 0 : 1);
    }
    else if (kind == Kind::width)
    {
        message.addFloat32 (juce::jlimit (0.0f, 1.0f, AdmMapping::admWidthOf (values.width)));
    }
    else
    {
        return false;
    }

    return true;
}

void AdmEndpoint::addCoordinates (OscMessageWriter& message, Kind kind, const float (&coordinates)[3]) noexcept
{
    // A kind for a single axis sends one coordinate: with a first axis of 1 and a count of 1, only
    // coordinates[1] is added.
    const auto first = AdmAddressSpace::firstAxisOf (kind);

    for (int axis = first; axis < first + AdmAddressSpace::axisCountOf (kind); ++axis)
        message.addFloat32 (coordinates[axis]);
}

bool AdmEndpoint::sendName (int objectNumber, const juce::String& name)
{
    OscMessageWriter message;
    writeName (message, objectNumber, name);
    return send (message);
}

bool AdmEndpoint::answerName (int objectNumber, const juce::String& name)
{
    OscMessageWriter message;
    writeName (message, objectNumber, name);
    return answer (message, objectNumber, Kind::name);
}

void AdmEndpoint::writeName (OscMessageWriter& message, int objectNumber, const juce::String& name)
{
    // A juce::String counts characters, not bytes: the cut falls between two.
    const auto utf8 = name.substring (0, longestName).toStdString();
    AdmAddressSpace::writeAddress (message, objectNumber, Kind::name);
    message.addString (utf8);
}

bool AdmEndpoint::send (const OscMessageWriter& message)
{
    OscMessageWriter::Datagram datagram;
    const auto size = message.writeDatagram (datagram);
    return size > 0 && post (datagram.data(), size);
}

bool AdmEndpoint::answer (const OscMessageWriter& message, int objectNumber, Kind kind)
{
    OscMessageWriter::Datagram datagram;
    const auto size = message.writeDatagram (datagram);

    // An answer that cannot go at all is not worth waiting for.
    if (size == 0 || sender == nullptr)
        return true;

    // In a bundle each message also takes its size.
    const auto bytesOut = size + (bundling ? sizeof (std::int32_t) : 0);

    // An agreed take is charged to both limits, so it follows the checks for answers that cannot
    // go at all. A message of 40 bytes is charged as 44 when bundled.
    if (! answers.take (objectNumber, kind, bytesOut, AdmAnswerAllowance::Clock::now()))
        return false;

    post (datagram.data(), size);
    return true;
}

bool AdmEndpoint::post (const std::uint8_t* data, std::size_t size)
{
    return sender != nullptr && sender->post ({ data, size });
}

void AdmEndpoint::flush()
{
    if (sender != nullptr)
        sender->handOver();
}

void AdmEndpoint::earnCredit() noexcept
{
    // The reader's count is a running total, so only the difference earns: at 300 bytes asked, of
    // which 180 have earned already, 120 are new.
    const auto asked = inbox.getReader().getBytesAsked();
    answers.earn (static_cast<std::size_t> (asked - bytesAskedEarned), AdmAnswerAllowance::Clock::now());
    bytesAskedEarned = asked;
}

void AdmEndpoint::noteQueries (int objectNumber, std::uint16_t kinds) noexcept
{
    // Without the check for no kinds, the count below would rise for a mask that stays zero, and
    // takeQueries, which skips such masks, would never lower it again.
    if (objectNumber < 0 || objectNumber >= static_cast<int> (wantedAnswers.size()) || kinds == 0)
        return;

    auto& wanted = wantedAnswers[static_cast<std::size_t> (objectNumber)];

    // Counts objects, not queries: a mask of 1 that gains the bit 4 becomes 5 and the count stays
    // the same, so repeated questions take no more room.
    if (wanted == 0)
        ++waitingQueries;

    wanted = static_cast<std::uint16_t> (wanted | kinds);
}

} // namespace cmachine
