#include "discovery/QuestionParser.h"

#include "discovery/DnsName.h"

namespace cmachine
{
namespace
{
/** Only a standard query asks anything: a response (QR set) or another
    opcode carries nothing to answer, and answering the questions a response
    repeats would let two responders answer each other without end. A
    message with a response code is ignored (RFC 6762, section 18.11); the
    other bits (a one-shot querier's "recursion desired" among them) are
    ignored on reception. */
bool isStandardQuery (std::uint16_t flags)
{
    constexpr std::uint16_t responseBit = 0x8000;
    constexpr std::uint16_t opcodeBits = 0x7800;
    constexpr std::uint16_t responseCodeBits = 0x000F;
    return (flags & (responseBit | opcodeBits | responseCodeBits)) == 0;
}
} // namespace

int readQuestions (ByteView message, const std::function<void (const Question&)>& onQuestion)
{
    if (! message.has (0, 12))
        return 0;

    const auto queryId = message.u16 (0);
    const auto flags = message.u16 (2);

    if (! isStandardQuery (flags))
        return 0;

    const auto questions = message.u16 (4);
    std::size_t offset = 12;
    int passed = 0;

    for (int i = 0; i < questions; ++i)
    {
        const auto nameOffset = offset;
        const auto afterName = skipName (message, offset);

        if (! afterName || ! message.has (*afterName, 4))
            return passed;

        Question question;
        question.queryId = queryId;
        question.type = message.u16 (*afterName);
        question.questionClass = message.u16 (*afterName + 2);
        question.nameOffset = nameOffset;
        question.nameLength = *afterName - nameOffset;
        offset = *afterName + 4;

        if ((question.questionClass & 0x7FFF) != 1)
            return passed;

        onQuestion (question);
        ++passed;
    }

    return passed;
}
} // namespace cmachine
