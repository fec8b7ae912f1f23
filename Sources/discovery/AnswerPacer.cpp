#include "discovery/AnswerPacer.h"

#include <algorithm>

namespace cmachine
{
void AnswerPacer::beginMessage (unsigned interfaceIndex, Clock::time_point arrival, std::size_t messageSize)
{
    arrivalInterface = interfaceIndex;
    arrivalTime = arrival;
    unsentToSender = messageSize;
    drawn.fill (false);
}

std::optional<AnswerDestination> AnswerPacer::admit (AnswerKind kind, AnswerDestination asked, std::size_t straightSize)
{
    if (asked == AnswerDestination::group)
        return admitToGroup (kind) ? std::optional (asked) : std::nullopt;

    auto& straight = answered (kind, asked);

    if (straight)
        return std::nullopt;

    straight = true;

    if (straightSize <= unsentToSender)
    {
        unsentToSender -= straightSize;
        return asked;
    }

    if (asked == AnswerDestination::querier && admitToGroup (kind))
        return AnswerDestination::group;

    return std::nullopt;
}

bool& AnswerPacer::answered (AnswerKind kind, AnswerDestination destination)
{
    return drawn[static_cast<std::size_t> (kind) * destinations + static_cast<std::size_t> (destination)];
}

bool AnswerPacer::admitToGroup (AnswerKind kind)
{
    auto& toGroup = answered (kind, AnswerDestination::group);

    if (toGroup || ! groupMayHear (kind))
        return false;

    toGroup = true;
    return true;
}

bool AnswerPacer::groupMayHear (AnswerKind kind)
{
    const auto same = std::find_if (groupAnswers.begin(), groupAnswers.end(), [&] (const GroupAnswer& answer) {
        return answer.interfaceIndex == arrivalInterface && answer.kind == kind;
    });

    if (same != groupAnswers.end())
    {
        if (arrivalTime - same->sent < groupInterval)
            return false;

        same->sent = arrivalTime;
        return true;
    }

    if (groupAnswers.size() >= maxGroupAnswers)
        groupAnswers.erase (std::min_element (groupAnswers.begin(), groupAnswers.end(), [] (const GroupAnswer& a, const GroupAnswer& b) {
            return a.sent < b.sent;
        }));

    groupAnswers.push_back ({ arrivalInterface, kind, arrivalTime });
    return true;
}
} // namespace cmachine
