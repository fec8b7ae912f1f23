#pragma once

#include "discovery/AnswerPacer.h"
#include "discovery/ByteView.h"
#include "discovery/LineEmitter.h"
#include "discovery/MdnsMessages.h"
#include "discovery/QuestionLines.h"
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
    std::function<bool()> isOnLocalLink; ///< asked for each PTR and SRV question; may cache its result
};

/** An answer to send: to the querier, or to the group on the link it asked on. */
struct OutgoingAnswer
{
    Message message;
    bool toGroup = false;
};

/** Logs one question and, for the enumeration name or the advertised type,
    sends the answer. The question line goes out before any answer is sent,
    and only when lines allows it (one line per distinct question of a
    message).

    Senders off the local link get no answer, and their question line says
    so (" : off-link question "), so that nothing they ask makes the handler
    act: an answer to a forged off-link address would turn the responder into
    an amplifier. An mDNS querier (source port 5353) is answered on the
    group, or straight when it asks for that, its rate allows it and the
    answer is no larger than the message that asked; otherwise on the group.
    A legacy querier is answered straight, its question repeated, within its
    rate. The pacer decides whether an answer goes out at all, and the answer
    line is written only for one that does. */
void answerQuestion (const Question& question, ByteView message, const QuestionSource& source, const ServiceRecord& record,
                     AnswerPacer& pacer, QuestionLines& lines, const LineEmitter& emit,
                     const std::function<void (const OutgoingAnswer&)>& send);
} // namespace cmachine
