/*
 * Checks how RecentRemotes merges the finds of successive browses into one list. The first test
 * runs a table: a row's browses go, oldest first, into a new object, and the whole list is
 * compared, so order counts as much as content. The second test asks one object for its list with
 * and without a watched renderer, to show that the watched one gets a place that order alone would
 * deny it.
 */
#include "discovery/RecentRemotes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace cmachine;

namespace
{
using Browse = std::vector<RemoteEntry>;

const RemoteEntry studio { "Studio", "192.168.1.20", 5341 };
const RemoteEntry backup { "Backup", "192.168.1.21", 5341 };
const RemoteEntry desk { "Desk", "192.168.1.22", 7000 };

/** Distinct renderers, numbered from first on. */
Browse renderers (int first, int count)
{
    Browse browse;

    for (int i = first; i < first + count; ++i)
        browse.push_back ({ "R" + std::to_string (i), "10.0.0." + std::to_string (i), 5341 });

    return browse;
}

TEST (RecentRemotes, ListsTheLastBrowsesNewestFirstEachRendererOnce)
{
    struct Case
    {
        const char* what;
        std::vector<Browse> browses;
        Browse expected;
    };
    const Case cases[] {
        // clang-format off
        { "no browse yet",                      {},                                         {} },
        { "one browse, in arrival order",       { { studio, backup } },                       { studio, backup } },
        { "the placeholder is no renderer",     { { RemoteEntry::noRemote() } },            {} },
        { "the newest browse comes first",      { { studio }, { backup, desk } },             { backup, desk, studio } },
        { "a renderer found again moves up",    { { studio, backup }, { backup } },           { backup, studio } },
        { "twice in one browse is once",        { { studio, studio, backup, studio } },           { studio, backup } },
        { "kept through two silent browses",    { { studio }, {}, {} },                       { studio } },
        { "gone after three silent browses",    { { studio }, {}, {}, {} },                   {} },
        { "the same name at another address",   { { studio }, { { "Studio", "192.168.1.30", 5341 } } },
                                                { { "Studio", "192.168.1.30", 5341 }, studio } },
        { "a flood is cut at the limit",        { renderers (0, 40) },                      renderers (0, 16) },
        { "the oldest finds give way",          { renderers (0, 16), renderers (16, 10) },  [] {
                                                    // The ten newest finds lead and leave six of the
                                                    // sixteen places. These go to R0 to R5, the first of
                                                    // the older browse, and R6 to R15 drop out.
                                                    auto expected = renderers (16, 10);
                                                    // Kept in a variable because begin() and end() must
                                                    // come from the same vector; two calls to renderers
                                                    // would give two vectors.
                                                    const auto older = renderers (0, 6);
                                                    expected.insert (expected.end(), older.begin(), older.end());
                                                    return expected; }() },
        // clang-format on
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        RecentRemotes recent;

        // Empty browses are passed on as well: the silent rows depend on them, with two keeping
        // Studio and a third dropping it.
        for (const auto& browse : c.browses)
            recent.addBrowse (browse);

        EXPECT_EQ (recent.list(), c.expected);
    }
}
TEST (RecentRemotes, TheWatchedRendererIsListedHoweverManyCameBeforeIt)
{
    RecentRemotes recent;
    auto browse = renderers (0, 31);
    // Arrives 32nd, behind R0 to R30, so arrival order alone would leave it out of a list of
    // sixteen.
    browse.push_back (backup);
    recent.addBrowse (browse);

    const auto listed = recent.list ({ backup.name, backup.address });
    // A wrong size ends the test here, because back() and front() below need a list that is not
    // empty.
    ASSERT_EQ (listed.size(), RecentRemotes::maximumEntries);
    // The watched renderer takes the sixteenth place, which R15 holds when none is watched.
    EXPECT_EQ (listed.back(), backup);
    EXPECT_EQ (listed.front(), renderers (0, 1).front()) << "the others keep their order";
    EXPECT_EQ (recent.list().back(), renderers (0, 16).back()) << "without it, the first found";
}
} // namespace
