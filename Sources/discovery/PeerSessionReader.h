#pragma once

#include "discovery/ByteView.h"
#include "discovery/SessionAnnouncement.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace cmachine
{
/** The TXT record of another computer's plug-in service, as a response on
    the group carried it: where its session is announced. */
struct PeerSession
{
    std::string instance;                                   ///< the instance label, as the network gave it
    std::uint32_t ttl = 0;                                  ///< seconds; 0 is a goodbye
    std::vector<SessionAnnouncement::Attribute> attributes; ///< the record's strings, in their order
    std::size_t bytes = 0;                                  ///< the record's data length
};

/** The TXT records of instances of serviceType ("<label>.<serviceType>",
    the type in any letter case) in a response to a standard query: at most
    maxSessions of them, each with at most maxAttributes strings (RFC 6763,
    section 6.4: a string's key runs to its first "=", a string without one
    is a key alone, and an empty one or one that starts with "=" is no
    attribute). */
std::vector<PeerSession> readPeerSessions (ByteView message, std::string_view serviceType);

constexpr std::size_t maxPeerSessions = 8;
constexpr std::size_t maxPeerAttributes = 64;
} // namespace cmachine
