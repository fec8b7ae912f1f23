#pragma once

#include "discovery/ByteView.h"
#include "discovery/LineEmitter.h"

#include <string_view>

namespace cmachine
{
/** Prints every record of a reply to a browse query as one line each (TXT
    records one line per attribute); a message that is not a response to a
    standard query prints nothing. Received names and texts are printed as
    escapeText writes them. sender is the endpoint text of the replying host.
    Returns the number of records printed. */
int readQueryReplies (ByteView message, std::string_view sender, const LineEmitter& emit);

/** Prints the records of a reply to the service-type enumeration: the
    answers that name the enumeration, then authority and additional records.
    Messages that are not such replies print nothing. */
int readEnumerationReplies (ByteView message, std::string_view sender, const LineEmitter& emit);
} // namespace cmachine
