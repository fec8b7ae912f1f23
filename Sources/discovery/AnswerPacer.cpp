/*
 * Decides where each answer to a received message may go. beginMessage() resets what belongs to
 * one message, the answered marks and the bytes left for the sender, while the group's send times
 * and the per-address rates carry over between messages. It must therefore run before the admit()
 * calls of that message.
 */
#include "discovery/AnswerPacer.h"

#include <algorithm>

namespace cmachine
{
void AnswerPacer::beginMessage (const Arrival& arrival)
{
    current = arrival;
    unsentToSender = arrival.messageSize;
    drawn.fill (false);
}

std::optional<AnswerDestination> AnswerPacer::admit (AnswerKind kind, AnswerDestination asked, std::size_t straightSize)
{
    if (asked == AnswerDestination::group)
        return admitToGroup (kind) ? std::optional (asked) : std::nullopt;

    auto& straight = answered (kind, asked);

    if (straight)
        return std::nullopt;

    // Marked before the limits are checked, so a refused answer is not tried again when the same
    // message repeats its question.
    straight = true;

    if (mayGoStraight (asked, straightSize))
        return asked;

    if (asked == AnswerDestination::querier && admitToGroup (kind))
        return AnswerDestination::group;

    return std::nullopt;
}

bool AnswerPacer::mayGoStraight (AnswerDestination asked, std::size_t straightSize)
{
    // A legacy querier hears only what comes straight back, so its answer
    // is bounded by the sender's rate alone.
    const bool querier = asked == AnswerDestination::querier;

    // Size is checked first: an answer too large for the querier must not use up the address's
    // rate.
    if ((querier && straightSize > unsentToSender) || ! straightAnswers.take (current.sender, current.time))
        return false;

    // A 100-byte message that drew a 60-byte answer has 40 bytes left, so a second 60-byte answer
    // cannot go straight back.
    if (querier)
        unsentToSender -= straightSize;

    return true;
}

bool& AnswerPacer::answered (AnswerKind kind, AnswerDestination destination)
{
    // Each kind has a row of three slots: enumeration 0 to 2, service 3 to 5.
    return drawn[static_cast<std::size_t> (kind) * destinations + static_cast<std::size_t> (destination)];
}

bool AnswerPacer::admitToGroup (AnswerKind kind)
{
    auto& toGroup = answered (kind, AnswerDestination::group);

    // The mark is tested before groupMayHear(), which records a send time whenever it agrees.
    if (toGroup || ! groupMayHear (kind))
        return false;

    toGroup = true;
    return true;
}

bool AnswerPacer::groupMayHear (AnswerKind kind)
{
    // The IPv4 and the IPv6 group of a link are two audiences: questions
    // over one must not use up the other's answers.
    const auto ipv6 = current.sender.isIPv6();
    const auto same = std::find_if (groupAnswers.begin(), groupAnswers.end(), [&] (const GroupAnswer& answer) {
        return answer.interfaceIndex == current.interfaceIndex && answer.ipv6 == ipv6 && answer.kind == kind;
    });

    if (same != groupAnswers.end())
    {
        if (current.time - same->sent < groupInterval)
            return false;

        same->sent = current.time;
        return true;
    }

    // A full table gives up the entry sent longest ago, the one likeliest to be past its interval.
    if (groupAnswers.size() >= maxGroupAnswers)
        groupAnswers.erase (std::min_element (groupAnswers.begin(), groupAnswers.end(), [] (const GroupAnswer& a, const GroupAnswer& b) {
            return a.sent < b.sent;
        }));

    groupAnswers.push_back ({ current.interfaceIndex, ipv6, kind, current.time });
    return true;
}
} // namespace cmachine
