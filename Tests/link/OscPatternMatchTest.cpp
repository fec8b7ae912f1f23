/*
 * Checks the matching of OSC patterns against a text, with a result of three kinds: a match, no
 * match, or none for a pattern that is not well formed or an input that is too long. A table
 * covers the syntax, and further tests cover the length limits, a pattern that is costly to try by
 * backtracking, and telling patterns from plain parts.
 */
#include "link/OscPatternMatch.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

using namespace cmachine;

namespace
{
struct MatchCase
{
    const char* pattern;
    const char* text;
    std::optional<bool> matches; ///< none: the pattern is not well formed
};

// Some rows fail if a matcher settles too early. For "{1,12}8" against "128", taking the
// alternative "1" leaves "28", which does not fit "8", so "12" has to be tried too.
const MatchCase matchCases[] {
    // clang-format off
    { "12",        "12",   true  },
    { "12",        "123",  false },
    { "?",         "7",    true  },
    { "?",         "17",   false },
    { "??",        "17",   true  },
    { "*",         "",     true  },
    { "*",         "128",  true  },
    { "1*",        "1",    true  },
    { "1*",        "19",   true  },
    { "1*",        "21",   false },
    { "*8",        "128",  true  },
    { "*2*",       "121",  true  },
    { "*2*",       "131",  false },
    { "1*2*3",     "123",  true  },
    { "1*2*3",     "1323", true  },
    { "1*2*3",     "132",  false },
    { "[123]",     "2",    true  },
    { "[123]",     "4",    false },
    { "[1-3]",     "3",    true  },
    { "[1-3]",     "0",    false },
    { "[!1-3]",    "4",    true  },
    { "[!1-3]",    "2",    false },
    { "[13-]",     "-",    true  },   // a '-' last is itself
    { "[-3]",      "-",    true  },
    { "1[0-9]",    "15",   true  },
    { "{1,12}",    "12",   true  },
    { "{1,12}",    "2",    false },
    { "{1,12}8",   "128",  true  },
    { "{1,12}8",   "18",   true  },
    { "{,1}2",     "2",    true  },   // an empty alternative
    { "*{7,8}",    "128",  true  },
    { "[12",       "1",    std::nullopt },
    { "{1,2",      "1",    std::nullopt },
    { "[]",        "1",    std::nullopt },
    { "x]",        "x]",   true  },   // a ']' alone is itself
    // clang-format on
};
} // namespace

TEST (OscPatternMatch, FollowsOscPatternRules)
{
    // An empty optional is equal to neither true nor false, so a malformed pattern cannot pass for
    // one that does not match.
    for (const auto& c : matchCases)
        EXPECT_EQ (OscPatternMatch::matches (c.pattern, c.text), c.matches) << c.pattern << " against " << c.text;
}

TEST (OscPatternMatch, RefusesWhatIsTooLongToBound)
{
    // The parentheses matter: with braces, the length and the star would be taken as a list of two
    // characters.
    const std::string longestPattern (OscPatternMatch::longestPattern, '*');
    const std::string longestText (OscPatternMatch::longestText, '1');

    EXPECT_EQ (OscPatternMatch::matches (longestPattern, longestText), true);
    // Stars would match "1" and, in the next line, a text of any length, so only the length can be
    // the reason for the refusal.
    EXPECT_EQ (OscPatternMatch::matches (longestPattern + "*", "1"), std::nullopt);
    EXPECT_EQ (OscPatternMatch::matches ("*", longestText + "1"), std::nullopt);
}

// A matcher that backtracks would try every way of sharing the text among the
// stars and not finish within the suite's time limit.
TEST (OscPatternMatch, HostilePatternsEndAtOnce)
{
    // The text is all ones and the pattern ends in 2, so no way of sharing out the text succeeds.
    // The pattern itself must stay within longestPattern, or the result would be none instead of
    // false.
    const std::string hostile = "*1*1*1*1*1*1*1*1*1*1*1*1*1*1*12";
    EXPECT_EQ (OscPatternMatch::matches (hostile, std::string (OscPatternMatch::longestText, '1')), false);
}

TEST (OscPatternMatch, TellsPatternsFromPlainParts)
{
    // "x]" counts as a pattern although its ']' matches only itself, whereas the '-' of "-1"
    // below, outside brackets, does not make one.
    for (const auto* pattern : { "*", "1?", "[1-3]", "{1,2}", "x]" })
        EXPECT_TRUE (OscPatternMatch::isPattern (pattern)) << pattern;

    for (const auto* plain : { "12", "", "abc", "-1" })
        EXPECT_FALSE (OscPatternMatch::isPattern (plain)) << plain;
}
