#pragma once

#include "discovery/SessionAnnouncement.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

namespace cmachine
{

/** When, and with which revision, the host process that speaks for this
    computer announces to the other computers which objects the computer
    drives: at once when it starts to speak, then on every change, at most
    once a second, as often as the responder may announce on a link.

    The revision counts on from the wall clock's seconds: a change gets the
    second it was announced in, or one more than the revision before. Since
    no two announcements are less than a second apart, a process that takes
    over from the one before, or a host started again, announces a revision
    no older than the last one the others heard from this computer, and they
    take it. Not thread-safe: its owner's tick calls it. */
class SessionAnnouncer
{
public:
    using Clock = std::chrono::steady_clock;

    static constexpr std::chrono::seconds spacing { 1 };

    /** What is to be announced now, if anything: whether this process speaks
        for the computer, the object numbers the computer drives, the moment
        and the wall clock's seconds since 1970. A change that comes too soon
        after the last announcement is announced once its second is over, by
        a later call. */
    std::optional<SessionAnnouncement> due (bool speaking, const std::vector<int>& driven, Clock::time_point now,
                                            std::uint32_t wallSeconds);

private:
    bool wasSpeaking = false;
    std::optional<SessionAnnouncement> announced;
    Clock::time_point announcedAt {};
};

} // namespace cmachine
