/*
 * Compares what is driven now with the last announcement, which is replaced only when a new one is
 * returned, so a change held back by the spacing still counts as a change later.
 */
#include "link/SessionAnnouncer.h"

#include <algorithm>

namespace cmachine
{

std::optional<SessionAnnouncement> SessionAnnouncer::due (bool speaking, const std::vector<int>& driven, Clock::time_point now,
                                                          std::uint32_t wallSeconds)
{
    const auto startsToSpeak = speaking && ! wasSpeaking;
    wasSpeaking = speaking;

    if (! speaking)
        return std::nullopt;

    SessionAnnouncement wanted;

    for (const auto number : driven)
        wanted.setDriven (number, true);

    if (! startsToSpeak && (wanted.driven == announced->driven || now - announcedAt < spacing))
        return std::nullopt;

    // After revision 100, a clock at 98 gives 101 and a clock at 105 gives 105.
    wanted.revision = announced ? std::max (announced->revision + 1, wallSeconds) : wallSeconds;
    announced = wanted;
    announcedAt = now;
    return wanted;
}

} // namespace cmachine
