#include "link/TargetAddress.h"

#include "core/SavedAddress.h"
#include "discovery/NetworkInterfaces.h"
#include "transport/TargetResolver.h"

#include <cstring>

namespace cmachine
{

bool TargetAddress::namesOneHost (const juce::String& address)
{
    // Text longer than any host name, or not UTF-8 in its shortest form, is
    // no host's, and a session could not remember it.
    if (! SavedAddress::canHold (address))
        return false;

    const juce::IPAddress parsed (address);

    if (parsed.isIPv6 || parsed.toString() != address)
        return true;

    std::uint32_t networkOrder = 0;
    std::memcpy (&networkOrder, parsed.address, sizeof (networkOrder));
    const auto interfaces = NetworkInterfaces::list().value_or (std::vector<InterfaceAddress> {});
    return ! NetworkInterfaces::isNoHostIPv4 (interfaces, networkOrder);
}

bool TargetAddress::isIPv4 (const juce::String& text)
{
    return TargetResolver::parseIPv4 (text.toStdString()).has_value();
}

bool TargetAddress::isHostName (const juce::String& text)
{
    return TargetResolver::isHostName (text.toStdString());
}

} // namespace cmachine
