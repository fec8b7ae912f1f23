#pragma once

#include "discovery/OtherComputers.h"
#include "discovery/SessionAnnouncement.h"

#include <cstddef>
#include <string>

namespace cmachine
{
/** Another computer of the session across computers, as the host process
    that answers for this computer heard it announce itself (OtherComputers)
    and tells the computer's other host processes of it: to be shown and
    counted, never applied. */
struct ComputerRecord
{
    /** A name travels cut to this many bytes of UTF-8, at a character's start. */
    static constexpr std::size_t maxNameBytes = OtherComputers::maxNameLength;
    /** Longer than the text of any IPv4 or IPv6 address. */
    static constexpr std::size_t maxAddressBytes = 47;

    std::string name;            ///< the computer's service instance name, printable UTF-8
    std::string address;         ///< where its announcements come from
    SessionAnnouncement session; ///< what it drives, and its revision

    bool operator== (const ComputerRecord& other) const
    {
        return name == other.name && address == other.address && session == other.session;
    }

    bool operator!= (const ComputerRecord& other) const { return ! (*this == other); }
};
} // namespace cmachine
