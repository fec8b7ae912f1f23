/*
 * Turns one parsed question into a log line and, where it qualifies, an answer. answerQuestion
 * filters by type, decodes the name and checks the sender's link; answer then chooses a
 * destination, lets the pacer confirm or change it, and hands the message to send. Logging and
 * answering are decided apart, so a repeated question whose line is held back still reaches the
 * pacer.
 */
#include "discovery/QuestionAnswerer.h"

#include "discovery/DnsName.h"

namespace cmachine
{
namespace
{
constexpr std::string_view enumerationName = "_services._dns-sd._udp.local.";

using Send = std::function<void (const OutgoingAnswer&)>;

// The port is checked first, so a legacy querier's class bit has no effect. For the others the top
// bit of the class asks for a direct reply: 0x8001 goes to the querier, 0x0001 to the group.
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

/** Where the answer goes follows from who asked and how; the pacer has the
    last word. The answer line is written only for an answer that goes out. */
void answer (AnswerKind kind, const Question& question, const QuestionSource& source, const ServiceRecord& record,
             AnswerPacer& pacer, const LineEmitter& emit, const Send& send)
{
    const auto asked = destinationFor (question, source);
    std::optional<Message> straight;

    // A direct answer is written before the pacer is asked, because the pacer is given its size.
    // If it cannot be written, the pacer is never consulted.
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
    // The pacer may send a direct request to the group instead. The message is then written anew
    // with query id and class 0, since the direct form carries the querier's own.
    auto message = toGroup ? writeAnswer (kind, record, { AnswerDestination::group, 0, 0 }) : std::move (straight);

    if (! message)
        return;

    emit (answerLine (kind, record, *destination));
    send ({ std::move (*message), toGroup });
}

std::string questionLine (const QuestionSource& source, bool onLink, std::uint16_t type, const std::string& name)
{
    return source.endpoint + (onLink ? " : " : " : off-link ") + (type == typePTR ? "question PTR " : "question SRV  ") + name + "\n";
}
} // namespace

void answerQuestion (const Question& question, ByteView message, const QuestionSource& source, const ServiceRecord& record,
                     AnswerPacer& pacer, QuestionLines& lines, const LineEmitter& emit, const Send& send)
{
    // Other types stop here, before the cost of decoding the name or asking for the sender's link.
    if (question.type != typePTR && question.type != typeSRV)
        return;

    const auto name = decodeName (message, question.nameOffset);
    const bool forEnumeration = name == enumerationName;
    // SRV questions are logged but never answered, whatever their name.
    const bool answerable = question.type == typePTR && (forEnumeration || name == record.serviceType);

    // The sender's place is known before anything is written: a line says
    // what the handler may act on.
    const bool onLink = source.isOnLocalLink();

    if (lines.admit (question.type, name, answerable))
        emit (questionLine (source, onLink, question.type, name));

    if (onLink && answerable)
        answer (forEnumeration ? AnswerKind::enumeration : AnswerKind::service, question, source, record, pacer, emit, send);
}
} // namespace cmachine
