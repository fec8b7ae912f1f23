/*
 * Limits answers in two ways: a minimum spacing for each object and kind, and a byte credit that
 * they all share. Credit grows with time and with the bytes asked, up to creditBytes; take()
 * spends it and sets when the same answer may go out again.
 */
#include "link/AdmAnswerAllowance.h"

#include <algorithm>

namespace cmachine
{

namespace
{
using Clock = AdmAnswerAllowance::Clock;

constexpr Clock::duration spacing = std::chrono::duration_cast<Clock::duration> (std::chrono::seconds (1))
    / AdmAnswerAllowance::answersPerSecond;

constexpr double creditPerSecond = static_cast<double> (AdmAnswerAllowance::creditBytes)
    / static_cast<double> (AdmAnswerAllowance::fillTime.count());
} // namespace

// Each object has kindCount entries in a row, and number 0 has a row too, so the object number
// indexes directly.
AdmAnswerAllowance::AdmAnswerAllowance()
    : nextAnswer (static_cast<std::size_t> (AdmAddressSpace::highestObject() + 1) * AdmAddressSpace::kindCount)
{
}

void AdmAnswerAllowance::reset() noexcept
{
    std::fill (nextAnswer.begin(), nextAnswer.end(), Clock::time_point {});
    credit = static_cast<double> (creditBytes);
    started = false;
}

void AdmAnswerAllowance::fill (Clock::time_point now) noexcept
{
    if (started && now > filledAt)
        credit += std::chrono::duration<double> (now - filledAt).count() * creditPerSecond;

    credit = std::min (credit, static_cast<double> (creditBytes));
    // When an earlier time is passed in, filledAt stays where it is, so no stretch of time is
    // credited twice.
    filledAt = std::max (filledAt, now);
    started = true;
}

void AdmAnswerAllowance::earn (std::size_t bytesAsked, Clock::time_point now) noexcept
{
    fill (now);
    credit = std::min (credit + static_cast<double> (bytesAsked * bytesPerByteAsked), static_cast<double> (creditBytes));
}

bool AdmAnswerAllowance::take (int objectNumber, Kind kind, std::size_t answerBytes, Clock::time_point now) noexcept
{
    if (objectNumber < 0 || objectNumber > AdmAddressSpace::highestObject())
        return false;

    fill (now);
    auto& next = nextAnswer[static_cast<std::size_t> (objectNumber) * AdmAddressSpace::kindCount + static_cast<std::size_t> (kind)];

    // A refusal leaves the slot's time as it was and spends no credit.
    if (now < next || credit < static_cast<double> (answerBytes))
        return false;

    next = now + spacing;
    credit -= static_cast<double> (answerBytes);
    return true;
}

} // namespace cmachine
