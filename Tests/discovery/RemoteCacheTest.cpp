/*
 * Replays browses on a made-up timeline and asks a RemoteCache what it still holds and which names
 * it accepts. The tables describe browses as answers and goodbyes; afterBrowses turns them into
 * finds with start and end times, adds them in order and returns the cache for the question. One
 * table covers how long a record lives, the other when a host's claim on a name is settled. The
 * last two tests cover the name given to an address and the limit on the number of records.
 */
#include "discovery/RemoteCache.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using namespace cmachine;
using namespace std::chrono_literals;

namespace
{
using Clock = RemoteCache::Clock;

/** What one browse heard; its answers' TTL is ttl. */
struct Browse
{
    std::vector<RemoteEntry> answers;
    std::vector<RemoteEntry> goodbyes;
    // Shared by all answers of the browse; goodbyes are passed on without it.
    std::uint32_t ttl = 120;
};

RemoteEntry backupAt (const std::string& address) { return { "Backup", address, 5341, {} }; }

const auto backup = backupAt ("10.0.0.3");
// Has the same name as backup but another address, so the two are rival claims on one name.
const auto impostor = backupAt ("10.0.0.66");
// A browse that heard nothing is still added to the cache, and so counts as a miss for the records
// held.
const Browse nothing {};

Browse heard (std::vector<RemoteEntry> answers, std::uint32_t ttl = 120) { return { std::move (answers), {}, ttl }; }
Browse goodbye (const RemoteEntry& entry) { return { {}, { entry }, 120 }; }

/** Browses that start four seconds apart and last a second each. */
RemoteCache afterBrowses (const std::vector<Browse>& browses, const WatchedRenderer& watched = {})
{
    RemoteCache cache;
    // The real clock gives only the starting point. Later times are computed from it, so the tests
    // cover many seconds without waiting.
    auto started = Clock::now();

    for (const auto& browse : browses)
    {
        FoundRemotes::Finds finds;

        for (const auto& answer : browse.answers)
            finds.answers.push_back ({ answer, browse.ttl });

        finds.goodbyes = browse.goodbyes;
        // Counting from zero, browse n runs from second 4n to 4n+1: the third starts at 8 and ends
        // at 9. The expected results in both tables depend on these times.
        cache.addBrowse (finds, watched, started, started + 1s);
        started += 4s;
    }

    return cache;
}

struct LifetimeCase
{
    const char* description;
    std::vector<Browse> browses;
    bool held; ///< the backup's record after them
};

/** Names the case in test names and failure messages. */
void PrintTo (const LifetimeCase& testCase, std::ostream* stream) { *stream << testCase.description; }

class RecordLifetimes : public ::testing::TestWithParam<LifetimeCase>
{
};

TEST_P (RecordLifetimes, ARecordLivesByItsTtlUntilAGoodbyeOrFailedBrowsesRemoveIt)
{
    // The record was stored as "Backup" and is asked for as "backup", so the rows that expect true
    // also need names to match regardless of case.
    EXPECT_EQ (afterBrowses (GetParam().browses).holds ("backup", "10.0.0.3"), GetParam().held);
}

// With the first answer at second 0 to 1, two misses end at 9 and the record stays; four end at 17
// and it is gone. A TTL of 10 has run out by second 11, before the third miss ends at 13. In the
// renewal row the answer at 8 carries the record past that same second. A goodbye at 4 to 5 still
// shows the record when its own browse ends, but not after the next one.
INSTANTIATE_TEST_SUITE_P (
    Cases,
    RecordLifetimes,
    ::testing::Values (
        // clang-format off
        LifetimeCase { "answered", { heard ({ backup }) }, true },
        LifetimeCase { "missing from one browse", { heard ({ backup }), nothing }, true },
        LifetimeCase { "missing from two browses within ten seconds", { heard ({ backup }), nothing, nothing }, true },
        LifetimeCase { "missing from browses over ten seconds and more", { heard ({ backup }), nothing, nothing, nothing, nothing }, false },
        LifetimeCase { "its TTL run out", { heard ({ backup }, 10), nothing, nothing, nothing }, false },
        LifetimeCase { "answering again renews it", { heard ({ backup }, 10), nothing, heard ({ backup }, 10), nothing }, true },
        LifetimeCase { "a goodbye leaves it a second", { heard ({ backup }), goodbye (backup) }, true },
        LifetimeCase { "a second after a goodbye", { heard ({ backup }), goodbye (backup), nothing }, false },
        LifetimeCase { "a goodbye from another host", { heard ({ backup }), goodbye (impostor), nothing }, true },
        LifetimeCase { "a goodbye makes no record", { goodbye (backup) }, false }));
// clang-format on

struct ClaimCase
{
    const char* description;
    std::vector<Browse> browses;
    std::optional<std::string> settled; ///< the address whose claim on "Backup" counts
};

/** Names the case in test names and failure messages. */
void PrintTo (const ClaimCase& testCase, std::ostream* stream) { *stream << testCase.description; }

class Claims : public ::testing::TestWithParam<ClaimCase>
{
};

TEST_P (Claims, ANameCountsForAHostThatAloneClaimedItOverMoreThanOneBrowse)
{
    const auto claim = afterBrowses (GetParam().browses).settledClaim ("BACKUP");
    // Reduces the claim to its address, with nullopt for no claim, so one comparison covers both
    // outcomes.
    EXPECT_EQ (claim ? std::optional<std::string> (claim->address) : std::nullopt, GetParam().settled);
}

// The two rows with a rival differ only in length. After three browses backup has missed two and
// its record still blocks the claim. After six, its fourth miss has ended at second 17, the record
// is gone, and the impostor's claim counts at the browse that starts at 20.
INSTANTIATE_TEST_SUITE_P (
    Cases,
    Claims,
    ::testing::Values (
        // clang-format off
        ClaimCase { "one browse", { heard ({ impostor }) }, std::nullopt },
        ClaimCase { "two browses alone", { heard ({ impostor }), heard ({ impostor }) }, "10.0.0.66" },
        ClaimCase { "while another host's record lives", { heard ({ backup, impostor }), heard ({ impostor }), heard ({ impostor }) },
                    std::nullopt },
        ClaimCase { "once the other host's record is gone", { heard ({ backup, impostor }), heard ({ impostor }), heard ({ impostor }),
                                                              heard ({ impostor }), heard ({ impostor }), heard ({ impostor }) },
                    "10.0.0.66" },
        ClaimCase { "claimed by two hosts every time", { heard ({ backup, impostor }), heard ({ impostor, backup }) }, std::nullopt },
        ClaimCase { "a browse without the claim starts it again", { heard ({ impostor }), nothing, heard ({ impostor }) }, std::nullopt },
        ClaimCase { "goodbyes claim nothing", { goodbye (impostor), goodbye (impostor), goodbye (impostor) }, std::nullopt }));
// clang-format on

TEST (RemoteCache, AnAddressIsNamedOnlyByTheOneNameItGaveAloneOverMoreThanOneBrowse)
{
    // Shares backup's address under a different name, so that address answers to two names.
    const RemoteEntry other { "Other", "10.0.0.3", 5341, {} };
    EXPECT_FALSE (afterBrowses ({ heard ({ backup }) }).settledNameAt ("10.0.0.3").has_value()) << "one answer";
    EXPECT_EQ (afterBrowses ({ heard ({ backup }), heard ({ backup }) }).settledNameAt ("10.0.0.3"), "Backup");
    EXPECT_FALSE (afterBrowses ({ heard ({ backup, other }), heard ({ backup, other }) }).settledNameAt ("10.0.0.3").has_value())
        << "two names";
    EXPECT_FALSE (afterBrowses ({ heard ({ backup, impostor }), heard ({ backup, impostor }) }).settledNameAt ("10.0.0.3").has_value())
        << "a name another host claims too";
}

TEST (RemoteCache, HoldsNoMoreThanItsBoundAndKeepsTheWatchedRenderer)
{
    std::vector<Browse> browses;

    for (int round = 0; round < 5; ++round)
    {
        Browse browse;

        // The round number is part of the name, so each round brings 200 new records. With the 101
        // claims on "Backup", which repeat, five rounds offer 1101 different records.
        for (int i = 0; i < 200; ++i)
            browse.answers.push_back ({ "R" + std::to_string (round) + "-" + std::to_string (i), "10.0.1.1", 5341, {} });

        // Claims on the watched name from ever more hosts, then the renderer in use itself.
        for (int i = 0; i < 100; ++i)
            browse.answers.push_back (backupAt ("10.0.2." + std::to_string (i)));

        // Added last in its browse, after 300 others have had their chance at the room, so its
        // place depends on being watched and not on arriving early.
        browse.answers.push_back (backup);
        browses.push_back (browse);
    }

    const auto cache = afterBrowses (browses, { "Backup", "10.0.0.3" });
    EXPECT_EQ (cache.size(), RemoteCache::maxRecords);
    EXPECT_TRUE (cache.holds ("Backup", "10.0.0.3")) << "the renderer in use gives way to nothing";
    // Being watched protects the record but settles nothing: other hosts claim the name as well.
    EXPECT_FALSE (cache.settledClaim ("Backup").has_value());
}
} // namespace
