#pragma once

#include "discovery/ByteView.h"
#include "discovery/LineEmitter.h"

#include <cstdint>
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

/** Prints the records of a reply to the service-type enumeration: the
    answers that name the enumeration, then authority and additional records.
    Messages that are not such replies print nothing. */
int readEnumerationReplies (ByteView message, std::string_view sender, const LineEmitter& emit);
} // namespace cmachine
