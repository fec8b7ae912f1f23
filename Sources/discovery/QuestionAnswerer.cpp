#include "discovery/QuestionAnswerer.h"

#include "discovery/DnsName.h"

namespace cmachine
{
namespace
{
constexpr std::string_view enumerationName = "_services._dns-sd._udp.local.";

using Send = std::function<void (const OutgoingAnswer&)>;

AnswerDestination destinationFor (const Question& question, const QuestionSource& source)
{
    if (! source.fromMdnsPort)
        return AnswerDestination::legacyQuerier;

    return (question.questionClass & 0x8000) != 0 ? AnswerDestination::querier : AnswerDestination::group;
}

std::optional<Message> writeAnswer (AnswerKind kind, const ServiceRecord& record, const AnswerForm& form)
{
    return kind == AnswerKind::service ? writeServiceAnswer (record, form) : writeEnumerationAnswer (record.serviceType, form);
}

std::string answerLine (AnswerKind kind, const ServiceRecord& record, AnswerDestination destination)
{
    if (kind == AnswerKind::enumeration)
        return "  --> answer " + record.serviceType + " \n";

    return "  --> answer " + record.hostName + "." + record.serviceType + " port " + std::to_string (record.port) + " ("
        + (destination == AnswerDestination::group ? "multicast" : "unicast") + ")\n";
}

/** An answer straight to the sender goes to an address the sender chose, so
    it may be no larger than what asked for it. An mDNS querier listens on the
    group, where a larger answer goes instead (RFC 6762 allows a responder to
    multicast the answer to a unicast question); a legacy querier hears only
    what comes straight back, and a question too small for its answer gets
    none. The answer line is written only for an answer that goes out. */
void answer (AnswerKind kind, const Question& question, const QuestionSource& source, const ServiceRecord& record,
             AnswerPacer& pacer, const LineEmitter& emit, const Send& send)
{
    if (! source.isOnLocalLink())
        return;

    const auto asked = destinationFor (question, source);
    std::optional<Message> straight;

    if (asked != AnswerDestination::group)
    {
        straight = writeAnswer (kind, record, { asked, question.queryId, question.questionClass });

        if (! straight)
            return;
    }

    const auto destination = pacer.admit (kind, asked, straight ? straight->size() : 0);

    if (! destination)
        return;

    const bool toGroup = *destination == AnswerDestination::group;
    auto message = toGroup ? writeAnswer (kind, record, { AnswerDestination::group, 0, 0 }) : std::move (straight);

    if (! message)
        return;

    emit (answerLine (kind, record, *destination));
    send ({ std::move (*message), toGroup });
}
} // namespace

void answerQuestion (const Question& question, ByteView message, const QuestionSource& source, const ServiceRecord& record,
                     AnswerPacer& pacer, const LineEmitter& emit, const Send& send)
{
    if (question.type == typeSRV)
    {
        emit (source.endpoint + " : question SRV  " + decodeName (message, question.nameOffset) + "\n");
        return;
    }

    if (question.type != typePTR)
        return;

    const auto name = decodeName (message, question.nameOffset);
    emit (source.endpoint + " : question PTR " + name + "\n");

    if (name == enumerationName)
        answer (AnswerKind::enumeration, question, source, record, pacer, emit, send);
    else if (name == record.serviceType)
        answer (AnswerKind::service, question, source, record, pacer, emit, send);
}
} // namespace cmachine
