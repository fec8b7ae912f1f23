#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace cmachine
{
/** What the responder says about this host in one answer. */
struct ServiceRecord
{
    std::string serviceType;
    std::string hostName;
    std::uint32_t ipv4Address = 0;                           ///< network byte order; 0 means no A record
    std::optional<std::array<std::uint8_t, 16>> ipv6Address; ///< no AAAA record when absent
    std::uint16_t port = 0;
    /** Further TXT strings that only answers on the group carry: this
        computer's session (SessionAnnouncement), which every host of the
        link hears there, and which nothing sent straight back makes larger. */
    std::vector<std::string> groupTxt;
};
} // namespace cmachine
