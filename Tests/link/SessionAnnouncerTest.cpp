/*
 * Feeds one announcer a timeline of ten steps and checks when it announces, with which revision
 * and for which objects. The announcer carries its state from step to step, so the order of the
 * table matters.
 */
#include "link/SessionAnnouncer.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

using namespace cmachine;

namespace
{
using Clock = SessionAnnouncer::Clock;
using std::chrono::milliseconds;
constexpr std::uint32_t noon = 1700000000;
} // namespace

TEST (SessionAnnouncer, AnnouncesAtOnceWhenItSpeaksThenEachChangeAtMostOnceASecond)
{
    // The change at 600 ms waits because the last announcement was at 10 ms, and it goes at 1010
    // ms, exactly a second later. With the wall clock set back to noon - 60, the revision expected
    // is noon + 6, one above the previous noon + 5.
    const struct
    {
        const char* what;
        bool speaking;
        std::vector<int> driven;
        int atMs;
        std::uint32_t wallSeconds;
        std::optional<std::uint32_t> revision; ///< what is announced, if anything
    } steps[] = {
        // clang-format off
        { "another process speaks",            false, { 3 },    0,    noon,      std::nullopt },
        { "this one starts to: at once",       true,  {},       10,   noon,      noon },
        { "nothing changed",                   true,  {},       400,  noon,      std::nullopt },
        { "a change within the second waits",  true,  { 3 },    600,  noon,      std::nullopt },
        { "and goes once the second is over",  true,  { 3 },    1010, noon + 1,  noon + 1 },
        { "the next change, later",            true,  { 3, 9 }, 5000, noon + 5,  noon + 5 },
        { "a clock set back counts on",        true,  { 9 },    6100, noon - 60, noon + 6 },
        { "the same objects again",            true,  { 9 },    9000, noon + 9,  std::nullopt },
        { "it stops speaking",                 false, { 4 },    9500, noon + 9,  std::nullopt },
        { "and speaks again: at once",         true,  { 9 },    9600, noon + 9,  noon + 9 },
        // clang-format on
    };

    SessionAnnouncer announcer;
    // Read once and offset by each step's atMs, so the test never sleeps.
    const auto start = Clock::now();

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.what);
        const auto announced = announcer.due (step.speaking, step.driven, start + milliseconds (step.atMs), step.wallSeconds);
        // Stops the test on a mismatch, so the revision dereferenced below exists.
        ASSERT_EQ (announced.has_value(), step.revision.has_value());

        if (! announced)
            continue;

        EXPECT_EQ (announced->revision, *step.revision);

        // Going through every number catches objects announced wrongly as well as missing ones.
        for (int number = 1; number <= SessionAnnouncement::highestObject; ++number)
            EXPECT_EQ (announced->drives (number), std::find (step.driven.begin(), step.driven.end(), number) != step.driven.end())
                << number;
    }
}
