#include "link/AdmSettings.h"

namespace cmachine
{

bool AdmSettings::operator== (const AdmSettings& other) const
{
    return enabled == other.enabled && targetAddress == other.targetAddress
        && targetPort == other.targetPort && listenPort == other.listenPort && bundling == other.bundling;
}

bool AdmSettings::isWellFormed() const
{
    return isIPv4Text (targetAddress) && isPort (targetPort) && isPort (listenPort);
}

bool AdmSettings::isIPv4Text (const juce::String& text)
{
    // Parsing and printing back gives the same text only for the plain form;
    // anything else (host names, leading zeros, short forms) would be read as
    // some other address.
    const juce::IPAddress address (text);
    return ! address.isIPv6 && text.isNotEmpty() && address.toString() == text;
}

} // namespace cmachine
