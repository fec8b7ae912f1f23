#pragma once

#include "link/AdmAddressSpace.h"

#include <chrono>
#include <cstddef>
#include <vector>

namespace cmachine
{

/** What the ADM-OSC link may send in answer to queries. A query's source is
    whatever its sender wrote, and one wildcard query asks for every object,
    so answers unbounded would let a few bytes draw thousands towards the
    target. Two limits keep them in bounds:

    - each object and kind is answered at most answersPerSecond times in
      any second, its answers at least a 1 / answersPerSecond apart;
    - the answers' bytes come out of a credit that fills by bytesPerByteAsked
      for each byte of a datagram that asked, and by itself from empty to
      creditBytes over fillTime; it starts full. creditBytes answers every
      value of every object once.

    So a controller that asks for one object's values is answered within
    half a second however often it asks (an answer is about as large as its
    question), one that asks for all of them is answered in full at once, and
    again after a minute, and queries sent at any rate draw at most
    bytesPerByteAsked bytes for each byte asked, and about a kilobyte a
    second, beyond the credit. Not thread-safe: the ADM-OSC link guards it. */
class AdmAnswerAllowance
{
public:
    using Clock = std::chrono::steady_clock;
    using Kind = AdmAddressSpace::Kind;

    static constexpr int answersPerSecond = 2;
    static constexpr std::size_t bytesPerByteAsked = 3;
    static constexpr std::size_t creditBytes = 64 * 1024;
    static constexpr std::chrono::seconds fillTime { 60 };

    AdmAnswerAllowance();

    /** Full again, as for a target that has asked nothing yet. */
    void reset() noexcept;

    /** Adds the credit that datagrams of this many bytes, which asked, earn. */
    void earn (std::size_t bytesAsked, Clock::time_point now) noexcept;

    /** Whether an answer of this many bytes for the object's kind may go now;
        one that may is counted against both limits. */
    bool take (int objectNumber, Kind kind, std::size_t answerBytes, Clock::time_point now) noexcept;

private:
    void fill (Clock::time_point now) noexcept;

    // By object number and kind: the earliest time of the next answer.
    std::vector<Clock::time_point> nextAnswer;
    double credit = static_cast<double> (creditBytes);
    Clock::time_point filledAt {};
    bool started = false;
};

} // namespace cmachine
