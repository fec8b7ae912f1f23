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

/** The largest answer the responder writes, and sends straight back. */
constexpr std::size_t maxAnswerSize = 256;

/** The largest answer on the group, which also carries this computer's
    session; the group hears at most one a second from each host. */
constexpr std::size_t maxGroupAnswerSize = 512;

/** The DNS-SD service-type enumeration query (46 bytes). */
Message enumerationQuery();

/** The PTR query for one service type, with the given ID. Sent from the
    mDNS port, it asks for an answer on the group. From any other port it is
    a legacy query, which can only be answered straight, with its ID echoed
    (RFC 6762, section 6.7): it asks for a unicast answer and is padded (an
    EDNS(0) OPT record with a padding option) to maxAnswerSize bytes, for
    responders that send nothing straight back that is larger than the
    question, whose source address anyone could have written. Nothing when
    the name cannot be encoded. */
std::optional<Message> browseQuery (std::string_view typeName, bool sentFromMdnsPort, std::uint16_t queryId);

/** Where an answer goes, which decides its form. Multicast DNS answers
    carry no question; only a querier that does not speak multicast DNS gets
    its question back, as an ordinary DNS answer would carry it. */
enum class AnswerDestination
{
    group,        ///< the mDNS group of the link the question came on: ID 0
    querier,      ///< straight to an mDNS querier (source port 5353) that asked for it
    legacyQuerier ///< straight to a querier on another port: its question repeated
};

struct AnswerForm
{
    AnswerDestination destination = AnswerDestination::group;
    std::uint16_t queryId = 0;       ///< echoed in a service answer to a querier, and to a legacy querier
    std::uint16_t questionClass = 0; ///< the class the question was asked with, repeated to a legacy querier
    bool goodbye = false;            ///< on the group, every record with TTL 0: the service withdrawn
};

/** PTR, SRV, A, AAAA and TXT records for this host's service instance, or
    nothing when they do not fit in one message of maxAnswerSize bytes
    (maxGroupAnswerSize on the group, where the TXT record carries the
    record's groupTxt strings too). */
std::optional<Message> writeServiceAnswer (const ServiceRecord& record, const AnswerForm& form);

/** The answer to the enumeration question naming the advertised type, or
    nothing when it does not fit. Its ID is 0 but towards a legacy querier. */
std::optional<Message> writeEnumerationAnswer (std::string_view serviceType, const AnswerForm& form);
} // namespace cmachine
