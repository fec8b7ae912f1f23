#include "link/AdmInbox.h"

#include "link/OscDatagramReader.h"

#include <utility>

namespace cmachine
{

AdmInbox::AdmInbox (Consumer consumerToUse)
    : LatestValueInbox ("ADM-OSC receiver", receiveBufferBytes, std::move (consumerToUse))
{
}

AdmInbox::~AdmInbox()
{
    close();
}

void AdmInbox::read (const std::uint8_t* data, std::size_t size)
{
    const auto message = OscDatagramReader::readMessage (data, size);
    const auto report = message ? AdmAddressSpace::read (*message) : std::nullopt;

    if (report)
        keep (*report);
    else
        ++messagesIgnored;
}

} // namespace cmachine
