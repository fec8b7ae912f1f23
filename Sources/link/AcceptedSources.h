#pragma once

#include "session/SourceFilter.h"

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>

namespace cmachine
{

/** The sources from which a link applies what arrives on its port: its
    target's addresses, and no one else's. Both links use it: the renderer's
    and ADM-OSC's.

    They are the link's target; the addresses that discovery found in the
    renderer's own A records for the host it runs on (a renderer with several
    network cards may send from any of them; ADM-OSC has none); and, when the
    target runs on this computer (a loopback address or one of this
    computer's own), every loopback address and every address of this
    computer. The links receive on IPv4, so these are IPv4 addresses.

    A fixed table that copies without allocating (SourceFilter): the
    receiving thread checks every datagram's source against it, and the
    computer's session relays to this process what it accepts. */
class AcceptedSources
{
public:
    static constexpr std::size_t maxAddresses = SourceFilter::maxAddresses;

    /** Nothing is accepted. */
    AcceptedSources() = default;

    /** The sources for a target given as an IPv4 address's text. Host
        addresses and own addresses that are not IPv4 are left out, as are
        those beyond the table's size. */
    static AcceptedSources forTarget (const juce::String& target, const juce::StringArray& hostAddresses,
                                      const juce::Array<juce::IPAddress>& ownAddresses);

    /** Whether a datagram from this IPv4 address (network byte order) comes from the target. */
    bool accepts (std::uint32_t source) const noexcept { return filter.accepts (source); }

    /** Whether the target is this computer, whose addresses then change the
        sources: every loopback address is one. */
    bool isLocal() const noexcept { return filter.acceptsLoopback(); }

    const SourceFilter& getFilter() const noexcept { return filter; }

private:
    SourceFilter filter;
};

} // namespace cmachine
