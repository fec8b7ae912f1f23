#pragma once

#include "discovery/AnswerPacer.h"
#include "discovery/ByteView.h"
#include "discovery/LineEmitter.h"
#include "discovery/MdnsMessages.h"
#include "discovery/QuestionParser.h"
#include "discovery/ServiceRecord.h"

#include <functional>
#include <string>

namespace cmachine
{
/** Where a question came from. */
struct QuestionSource
{
    std::string endpoint;                ///< the sender's endpoint text
    bool fromMdnsPort = true;            ///< source port 5353; otherwise a legacy querier
    std::function<bool()> isOnLocalLink; ///< asked only before answering
};

/** An answer to send: to the querier, or to the group on the link it asked on. */
struct OutgoingAnswer
{
    Message message;
    bool toGroup = false;
};

/** Logs one question and, for the enumeration name or the advertised type,
    sends the answer. The question line goes out before any answer is sent.

    An mDNS querier (source port 5353) is answered on the group, or straight
    when it asks for that and the answer is no larger than the message that
    asked; a larger one goes to the group instead. A legacy querier is
    answered only straight, its question repeated, and only when the answer
    is no larger than the message: a querier that wants an answer pads its
    query. The pacer decides whether an answer goes out at all, and the
    answer line is written only for one that does. Senders off the local link
    get no answer at all: a unicast answer to a forged off-link address would
    turn the responder into an amplifier. */
void answerQuestion (const Question& question, ByteView message, const QuestionSource& source, const ServiceRecord& record,
                     AnswerPacer& pacer, const LineEmitter& emit, const std::function<void (const OutgoingAnswer&)>& send);
} // namespace cmachine
