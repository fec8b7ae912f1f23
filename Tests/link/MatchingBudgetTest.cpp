#include "link/MatchingBudget.h"

#include <gtest/gtest.h>

using namespace cmachine;

namespace
{
using Clock = MatchingBudget::Clock;
using std::chrono::microseconds;
using std::chrono::milliseconds;
using std::chrono::seconds;

const Clock::time_point start = Clock::time_point {} + seconds (1000);

/** Matches back to back for the time given, each taking the time given,
    and returns how much of it went to matching. */
Clock::duration matchWithoutPause (MatchingBudget& budget, Clock::time_point from, Clock::duration lasting, Clock::duration eachMatch)
{
    Clock::duration matched {};

    for (auto now = from; now < from + lasting; now += eachMatch)
    {
        if (! budget.allows (now))
            continue;

        budget.charge (eachMatch);
        matched += eachMatch;
    }

    return matched;
}
} // namespace

TEST (MatchingBudget, HoldsASenderOfPatternsToItsShareOfEachSecond)
{
    MatchingBudget budget;
    const Clock::duration lasting = seconds (10);
    const auto matched = matchWithoutPause (budget, start, lasting, microseconds (2));

    // What it started with, and a twentieth of each second after.
    const auto most = MatchingBudget::perSecond + lasting / MatchingBudget::shareOfSecond + microseconds (2);
    EXPECT_LE (matched, most);
    EXPECT_GE (matched, most - milliseconds (1));
}

TEST (MatchingBudget, NeverStopsASenderOfAFewPatterns)
{
    MatchingBudget budget;

    // A pattern of 5 µs every millisecond is a tenth of the share.
    for (auto now = start; now < start + seconds (10); now += milliseconds (1))
    {
        ASSERT_TRUE (budget.allows (now));
        budget.charge (microseconds (5));
    }
}

TEST (MatchingBudget, AMatchBeyondWhatIsLeftIsPaidBackBeforeTheNext)
{
    MatchingBudget budget;
    ASSERT_TRUE (budget.allows (start));
    budget.charge (MatchingBudget::perSecond + milliseconds (10));

    // 10 ms owed take 200 ms to earn back at a twentieth of each second.
    EXPECT_FALSE (budget.allows (start + milliseconds (199)));
    EXPECT_TRUE (budget.allows (start + milliseconds (201)));
}

TEST (MatchingBudget, AQuietTimeFillsItToOneSecondsShareOnly)
{
    MatchingBudget budget;
    ASSERT_TRUE (budget.allows (start));
    budget.charge (MatchingBudget::perSecond);
    ASSERT_FALSE (budget.allows (start));

    const auto later = start + seconds (60);
    ASSERT_TRUE (budget.allows (later));
    budget.charge (MatchingBudget::perSecond);
    EXPECT_FALSE (budget.allows (later));
}
