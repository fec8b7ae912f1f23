#pragma once

#include "discovery/ByteView.h"
#include "discovery/LineEmitter.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>

namespace cmachine
{
/** Prints every record of a reply to the browse query with queryId as one
    line each (TXT records one line per attribute); a message that is not a
    response to a standard query, or answers another query (its ID differs:
    the browse asks as a legacy querier, whose ID every answer echoes),
    prints nothing. Received names and texts are printed as escapeText writes
    them. sender is the endpoint text of the replying host. Returns the number
    of records printed. */
int readQueryReplies (ByteView message, std::string_view sender, const LineEmitter& emit, std::uint16_t queryId);

/** One record of a received message, as its fixed fields give it; its data
    lies within the message. */
struct ReceivedRecord
{
    std::size_t nameOffset = 0;
    std::uint16_t type = 0;
    std::uint16_t recordClass = 0;
    std::uint32_t ttl = 0;
    std::size_t dataOffset = 0;
    std::size_t dataLength = 0;
};

/** Hands every record of a response to a standard query (its questions
    skipped; answers, authority and additional records in their order) to
    visit, up to the first record cut short. Other messages hand over
    nothing. */
void visitResponseRecords (ByteView message, const std::function<void (const ReceivedRecord&)>& visit);

/** Prints the records of a reply to the service-type enumeration: the
    answers that name the enumeration, then authority and additional records.
    Messages that are not such replies print nothing. */
int readEnumerationReplies (ByteView message, std::string_view sender, const LineEmitter& emit);
} // namespace cmachine
