#include "discovery/AnswerPacer.h"

#include <algorithm>

namespace cmachine
{
void AnswerPacer::beginMessage (unsigned interfaceIndex, Clock::time_point arrival)
{
    arrivalInterface = interfaceIndex;
    arrivalTime = arrival;
    drawn.fill (false);
}

bool AnswerPacer::admit (AnswerKind kind, AnswerDestination destination)
{
    auto& answered = drawn[static_cast<std::size_t> (kind) * destinations + static_cast<std::size_t> (destination)];

    if (answered || (destination == AnswerDestination::group && ! groupMayHear (kind)))
        return false;

    answered = true;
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
