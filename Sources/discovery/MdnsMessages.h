#pragma once

#include "discovery/ServiceRecord.h"

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace cmachine
{
using Message = std::vector<std::uint8_t>;

constexpr std::uint16_t mdnsPort = 5353;
constexpr std::uint16_t typePTR = 12;
constexpr std::uint16_t typeSRV = 33;
constexpr std::uint16_t typeA = 1;
constexpr std::uint16_t typeAAAA = 28;
constexpr std::uint16_t typeTXT = 16;
constexpr std::size_t maxMessageSize = 2048;

/** The DNS-SD service-type enumeration query (46 bytes). */
Message enumerationQuery();

/** The PTR query for one service type. It asks for a unicast answer unless it
    is sent from the mDNS port. Nothing when the name cannot be encoded. */
std::optional<Message> browseQuery (std::string_view typeName, bool sentFromMdnsPort);

/** How a service answer is addressed. */
struct AnswerForm
{
    bool unicast = false;        ///< straight to the querier, carrying its question
    std::uint16_t queryId = 0;   ///< echoed in a unicast answer
    bool legacyQuerier = false;  ///< the querier does not speak mDNS (source port not 5353)
};

/** PTR, SRV, A, AAAA and TXT records for this host's service instance, or
    nothing when they do not fit in one 256-byte message. */
std::optional<Message> writeServiceAnswer (const ServiceRecord& record, const AnswerForm& form);

/** The answer to the enumeration query naming the advertised type, or nothing
    when it does not fit. */
std::optional<Message> writeEnumerationAnswer (std::string_view serviceType);
} // namespace cmachine
