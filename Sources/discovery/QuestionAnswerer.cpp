#include "discovery/QuestionAnswerer.h"

#include "discovery/DnsName.h"

namespace cmachine
{
namespace
{
constexpr std::string_view enumerationName = "_services._dns-sd._udp.local.";

bool asksForUnicast (const Question& question) { return (question.questionClass & 0x8000) != 0; }

void answerEnumeration (const QuestionSource& source, const ServiceRecord& record, const LineEmitter& emit,
                        const std::function<void (const OutgoingAnswer&)>& send)
{
    if (! source.isOnLocalLink())
        return;

    emit ("  --> answer " + record.serviceType + " \n");

    if (auto answer = writeEnumerationAnswer (record.serviceType))
        send ({ std::move (*answer), false });
}

void answerService (const Question& question, const QuestionSource& source, const ServiceRecord& record,
                    const LineEmitter& emit, const std::function<void (const OutgoingAnswer&)>& send)
{
    if (! source.isOnLocalLink())
        return;

    const bool unicast = asksForUnicast (question);
    emit ("  --> answer " + record.hostName + "." + record.serviceType + " port " + std::to_string (record.port) + " ("
          + (unicast ? "unicast" : "multicast") + ")\n");

    const AnswerForm form { unicast, question.queryId, ! source.fromMdnsPort };

    if (auto answer = writeServiceAnswer (record, form))
        send ({ std::move (*answer), ! unicast });
}

/** Up to the first NUL, as the C formatting of a line would print it. */
std::string printable (const std::string& text) { return text.substr (0, text.find ('\0')); }
} // namespace

void answerQuestion (const Question& question, ByteView message, const QuestionSource& source, const ServiceRecord& record,
                     const LineEmitter& emit, const std::function<void (const OutgoingAnswer&)>& send)
{
    if (question.type == typeSRV)
    {
        emit (source.endpoint + " : question SRV  " + printable (decodeName (message, question.nameOffset)) + "\n");
        return;
    }

    if (question.type != typePTR)
        return;

    const auto name = decodeName (message, question.nameOffset);
    emit (source.endpoint + " : question PTR " + printable (name) + "\n");

    if (name == enumerationName)
        answerEnumeration (source, record, emit, send);
    else if (name == record.serviceType)
        answerService (question, source, record, emit, send);
}
} // namespace cmachine
