#include "link/AdmLink.h"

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

AdmLink::AdmLink (AdmInbox::Consumer consumer)
    : inbox (std::move (consumer)),
      wantedAnswers (static_cast<std::size_t> (AdmReportTable::highestObject() + 1))
{
}

void AdmLink::configure (const AdmSettings& settings, const juce::Array<juce::IPAddress>& ownAddresses)
{
    close();

    if (! settings.enabled || ! settings.isWellFormed())
        return;

    targetAddress = settings.targetAddress;
    targetPort = settings.targetPort;
    sender = std::make_unique<juce::DatagramSocket> (true);

    if (! sender->bindToPort (0))
        sender.reset();

    updateSources (ownAddresses);
    listening = inbox.open (settings.listenPort);
}

void AdmLink::close()
{
    sender.reset();
    inbox.close();
    listening = false;
    targetIsLocal = false;
}

void AdmLink::updateSources (const juce::Array<juce::IPAddress>& ownAddresses)
{
    const auto sources = RendererSources::forTarget (targetAddress, {}, ownAddresses);
    inbox.acceptFrom (sources);
    targetIsLocal = sources.isLocal();
}

bool AdmLink::sendValue (int objectNumber, Kind kind, const ObjectValues& values)
{
    OscMessageWriter message;
    AdmAddressSpace::writeAddress (message, objectNumber, kind);

    const auto cartesian = AdmMapping::toCartesian (values.position);
    auto spherical = AdmMapping::toSpherical (values.position);
    spherical.distance = std::min (spherical.distance, 1.0f);

    switch (kind)
    {
        case Kind::xyz:        message.addFloat32 (cartesian.x).addFloat32 (cartesian.y).addFloat32 (cartesian.z); break;
        case Kind::aed:        message.addFloat32 (spherical.azimuth).addFloat32 (spherical.elevation).addFloat32 (spherical.distance); break;
        case Kind::x:          message.addFloat32 (cartesian.x); break;
        case Kind::y:          message.addFloat32 (cartesian.y); break;
        case Kind::z:          message.addFloat32 (cartesian.z); break;
        case Kind::azimuth:    message.addFloat32 (spherical.azimuth); break;
        case Kind::elevation:  message.addFloat32 (spherical.elevation); break;
        case Kind::distance:   message.addFloat32 (spherical.distance); break;
        case Kind::gain:       message.addFloat32 (AdmMapping::gainOf (values.layerLevel)); break;
        case Kind::mute:       message.addInt32 (values.layerOn ? 0 : 1); break;
        case Kind::width:      message.addFloat32 (juce::jlimit (0.0f, 1.0f, AdmMapping::admWidthOf (values.width))); break;
        case Kind::name:       return false;
    }

    return send (message);
}

bool AdmLink::sendName (int objectNumber, const juce::String& name)
{
    const auto utf8 = name.toStdString();
    OscMessageWriter message;
    AdmAddressSpace::writeAddress (message, objectNumber, Kind::name);
    message.addString (utf8Prefix (utf8, OscMessageWriter::maxStringLength));
    return send (message);
}

bool AdmLink::send (const OscMessageWriter& message)
{
    OscMessageWriter::Datagram datagram;
    const auto size = static_cast<int> (message.writeDatagram (datagram));
    return size > 0 && sender != nullptr && sender->write (targetAddress, targetPort, datagram.data(), size) == size;
}

void AdmLink::noteQueries (int objectNumber, std::uint16_t kinds) noexcept
{
    if (objectNumber < 0 || objectNumber >= static_cast<int> (wantedAnswers.size()) || kinds == 0)
        return;

    auto& wanted = wantedAnswers[static_cast<std::size_t> (objectNumber)];

    if (wanted == 0)
        ++waitingQueries;

    wanted = static_cast<std::uint16_t> (wanted | kinds);
}

} // namespace cmachine
