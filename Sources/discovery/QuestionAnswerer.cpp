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

/** The destination, when this answer may go out to it. */
std::optional<AnswerDestination> admitted (AnswerKind kind, const Question& question, const QuestionSource& source,
                                           AnswerPacer& pacer)
{
    const auto destination = destinationFor (question, source);

    if (! source.isOnLocalLink() || ! pacer.admit (kind, destination))
        return std::nullopt;

    return destination;
}

void sendAnswer (std::optional<Message> answer, AnswerDestination destination, const Send& send)
{
    if (answer)
        send ({ std::move (*answer), destination == AnswerDestination::group });
}

void answerEnumeration (const Question& question, const QuestionSource& source, const ServiceRecord& record,
                        AnswerPacer& pacer, const LineEmitter& emit, const Send& send)
{
    const auto destination = admitted (AnswerKind::enumeration, question, source, pacer);

    if (! destination)
        return;

    emit ("  --> answer " + record.serviceType + " \n");
    sendAnswer (writeEnumerationAnswer (record.serviceType, { *destination, question.queryId, question.questionClass }),
                *destination, send);
}

void answerService (const Question& question, const QuestionSource& source, const ServiceRecord& record,
                    AnswerPacer& pacer, const LineEmitter& emit, const Send& send)
{
    const auto destination = admitted (AnswerKind::service, question, source, pacer);

    if (! destination)
        return;

    emit ("  --> answer " + record.hostName + "." + record.serviceType + " port " + std::to_string (record.port) + " ("
          + (*destination == AnswerDestination::group ? "multicast" : "unicast") + ")\n");
    sendAnswer (writeServiceAnswer (record, { *destination, question.queryId, question.questionClass }), *destination, send);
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
        answerEnumeration (question, source, record, pacer, emit, send);
    else if (name == record.serviceType)
        answerService (question, source, record, pacer, emit, send);
}
} // namespace cmachine
