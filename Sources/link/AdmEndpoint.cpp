#include "link/AdmEndpoint.h"

#include <algorithm>
#include <utility>

namespace cmachine
{

namespace
{
/** The text's first bytes, at most the given number, ending at the end of a character. */
std::string_view utf8Prefix (std::string_view text, std::size_t limit) noexcept
{
    if (text.size() <= limit)
        return text;

    auto length = limit;

    // Continuation bytes are 10xxxxxx: step back to the start of a character.
    while (length > 0 && (static_cast<unsigned char> (text[length]) & 0xc0u) == 0x80u)
        --length;

    return text.substr (0, length);
}
} // namespace

AdmEndpoint::AdmEndpoint (AdmInbox::Consumer consumer)
    : inbox (std::move (consumer)),
      wantedAnswers (static_cast<std::size_t> (AdmAddressSpace::highestObject() + 1))
{
}

void AdmEndpoint::configure (const AdmSettings& settings, const juce::Array<juce::IPAddress>& ownAddresses)
{
    close();

    if (! settings.enabled || ! settings.isWellFormed())
        return;

    targetAddress = settings.targetAddress;
    targetPort = settings.targetPort;
    // Without the broadcast option the system refuses to send to a broadcast
    // address, whatever the target says.
    sender = std::make_unique<juce::DatagramSocket> (false);

    if (! sender->bindToPort (0))
        sender.reset();

    updateSources (ownAddresses);
    listening = inbox.open (settings.listenPort);
}

void AdmEndpoint::close()
{
    sender.reset();
    inbox.close();
    inbox.forgetWaiting();
    listening = false;
    // Without a target nothing is accepted, and questions asked of the old
    // settings are not answered under new ones.
    targetAddress.clear();
    targetIsLocal = false;
    std::fill (wantedAnswers.begin(), wantedAnswers.end(), std::uint16_t { 0 });
    waitingQueries = 0;
}

void AdmEndpoint::updateSources (const juce::Array<juce::IPAddress>& ownAddresses)
{
    const auto sources = AcceptedSources::forTarget (targetAddress, {}, ownAddresses);
    inbox.acceptFrom (sources);
    targetIsLocal = sources.isLocal();
}

bool AdmEndpoint::sendValue (int objectNumber, Kind kind, const ObjectValues& values)
{
    OscMessageWriter message;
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

    return send (message);
}

void AdmEndpoint::addCoordinates (OscMessageWriter& message, Kind kind, const float (&coordinates)[3]) noexcept
{
    const auto first = AdmAddressSpace::firstAxisOf (kind);

    for (int axis = first; axis < first + AdmAddressSpace::axisCountOf (kind); ++axis)
        message.addFloat32 (coordinates[axis]);
}

bool AdmEndpoint::sendName (int objectNumber, const juce::String& name)
{
    const auto utf8 = name.toStdString();
    OscMessageWriter message;
    AdmAddressSpace::writeAddress (message, objectNumber, Kind::name);
    message.addString (utf8Prefix (utf8, OscMessageWriter::maxStringLength));
    return send (message);
}

bool AdmEndpoint::send (const OscMessageWriter& message)
{
    OscMessageWriter::Datagram datagram;
    const auto size = static_cast<int> (message.writeDatagram (datagram));
    return size > 0 && sender != nullptr && sender->write (targetAddress, targetPort, datagram.data(), size) == size;
}

void AdmEndpoint::noteQueries (int objectNumber, std::uint16_t kinds) noexcept
{
    if (objectNumber < 0 || objectNumber >= static_cast<int> (wantedAnswers.size()) || kinds == 0)
        return;

    auto& wanted = wantedAnswers[static_cast<std::size_t> (objectNumber)];

    if (wanted == 0)
        ++waitingQueries;

    wanted = static_cast<std::uint16_t> (wanted | kinds);
}

} // namespace cmachine
