/*
 * Checks OscPatternMatch, which tells in one call which numbers of a range have digits that match
 * an OSC pattern. A hand-written table gives the expected numbers as conditions, and a slower
 * matcher that tries one number at a time gives them for thousands of random patterns. Results are
 * compared as whole sets, so a number too many fails just as a missing one does. An empty
 * optional, for a refused pattern, differs from a set with no numbers in it.
 */
#include "link/OscPatternMatch.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <utility>

using namespace cmachine;

namespace
{
using Numbers = OscPatternMatch::Numbers;

// The objects that ADM-OSC input can reach.
constexpr int first = 1;
constexpr int last = 129;

// The flag's position is the number itself, so 0 and whatever lies beyond last stay unset.
Numbers numbersWhere (const std::function<bool (int)>& holds)
{
    Numbers numbers;

    for (int number = first; number <= last; ++number)
        numbers.set (static_cast<std::size_t> (number), holds (number));

    return numbers;
}

struct MatchCase
{
    const char* pattern;
    std::function<bool (int)> matches; ///< empty: the pattern is not well formed
};

// The conditions are asked only about 1 to 129, so the one for "1*" can say n >= 100 and mean 100
// to 129. "{1,12}8" joins each alternative to the 8, giving 18 and 128.
const MatchCase matchCases[] {
    // clang-format off
    { "12",        [] (int n) { return n == 12; } },
    { "012",       [] (int)   { return false; } },            // no leading zero
    { "?",         [] (int n) { return n <= 9; } },
    { "??",        [] (int n) { return n >= 10 && n <= 99; } },
    { "*",         [] (int)   { return true; } },
    { "1*",        [] (int n) { return n == 1 || (n >= 10 && n <= 19) || n >= 100; } },
    { "*8",        [] (int n) { return n % 10 == 8; } },
    { "*2*",       [] (int n) { return std::to_string (n).find ('2') != std::string::npos; } },
    { "1*2*9",     [] (int n) { return n == 129; } },
    { "1*2*3",     [] (int n) { return n == 123; } },
    { "13?",       [] (int)   { return false; } },            // 130 and on are beyond the range
    { "[123]",     [] (int n) { return n >= 1 && n <= 3; } },
    { "[1-3]",     [] (int n) { return n >= 1 && n <= 3; } },
    { "[!1-3]",    [] (int n) { return n >= 4 && n <= 9; } },
    { "[13-]",     [] (int n) { return n == 1 || n == 3; } },  // a '-' last is itself
    { "[-3]",      [] (int n) { return n == 3; } },
    { "[!]",       [] (int n) { return n <= 9; } },            // not one of nothing: any
    { "1[0-9]",    [] (int n) { return n >= 10 && n <= 19; } },
    { "{1,12}",    [] (int n) { return n == 1 || n == 12; } },
    { "{1,12}8",   [] (int n) { return n == 18 || n == 128; } },
    { "{,1}2",     [] (int n) { return n == 2 || n == 12; } },  // an empty alternative
    { "{1,x,1*}",  [] (int n) { return n == 1; } },             // inside braces a '*' is itself
    { "*{7,8}",    [] (int n) { return n % 10 == 7 || n % 10 == 8; } },
    { "{1,1,1,1,1,1,1,1,1,1,1,1,1,1,1}", [] (int n) { return n == 1; } },
    { "*1*1*1*1*1*1*1*1*1*1*1*1*1*1*12", [] (int)   { return false; } },
    { "x]",        [] (int)   { return false; } },              // a ']' alone is itself
    { "[12",       {} },
    { "{1,2",      {} },
    { "[]",        {} },
    { "{}",        {} },
    { "1{2,3}[4",  {} },
    // clang-format on
};

/** A second reading of the rules, written the textbook way: a recursion over
    the pattern and the text that remembers what it has tried, so that the
    stars cannot make it take exponential time. */
class ReferenceMatch
{
public:
    ReferenceMatch (std::string_view patternToUse, std::string_view textToUse)
        : pattern (patternToUse), text (textToUse)
    {
    }

    // The checks come first because step() looks for closing brackets without testing that it
    // found one, which holds only for a well-formed pattern. An empty result depends on the
    // pattern alone, not on the text.
    std::optional<bool> result()
    {
        if (pattern.size() > OscPatternMatch::longestPattern || ! isWellFormed())
            return std::nullopt;

        return matchFrom (0, 0);
    }

private:
    // Each group runs to the first closer of its own kind and its inside is skipped, so "[{]" is
    // well formed. A closer without an opener passes; a group left open or with nothing in it does
    // not.
    bool isWellFormed() const
    {
        for (std::size_t index = 0; index < pattern.size(); ++index)
        {
            if (pattern[index] != '[' && pattern[index] != '{')
                continue;

            const auto close = pattern.find (pattern[index] == '[' ? ']' : '}', index + 1);

            if (close == std::string_view::npos || close == index + 1)
                return false;

            index = close;
        }

        return true;
    }

    // A range needs three characters, so in "13-" the 1, the 3 and the '-' stand alone. A range
    // from high to low holds nothing. For "!1-3" and '5' no entry holds, and the last comparison
    // turns that into true; "!" alone thus accepts any character.
    static bool listHolds (std::string_view list, char c)
    {
        const auto negated = ! list.empty() && list.front() == '!';
        auto rest = negated ? list.substr (1) : list;
        auto holds = false;

        while (! rest.empty())
        {
            if (rest.size() >= 3 && rest[1] == '-')
            {
                holds = holds || (c >= rest[0] && c <= rest[2]);
                rest.remove_prefix (3);
            }
            else
            {
                holds = holds || c == rest[0];
                rest.remove_prefix (1);
            }
        }

        return holds != negated;
    }

    // Each deeper call moves forward in the pattern or in the text, so none can wait for its own
    // result. A pair of positions is worked out once, which keeps the work in proportion to the
    // product of the two lengths.
    bool matchFrom (std::size_t at, std::size_t place)
    {
        const auto key = std::make_pair (at, place);

        if (const auto known = tried.find (key); known != tried.end())
            return known->second;

        const auto result = step (at, place);
        tried[key] = result;
        return result;
    }

    bool step (std::size_t at, std::size_t place)
    {
        if (at == pattern.size())
            return place == text.size();

        const auto hasCharacter = place < text.size();

        switch (pattern[at])
        {
            // The star either ends here or takes one character and stays. For "1*" on "12" it
            // takes the 2, then ends with the text used up.
            case '*': return matchFrom (at + 1, place) || (hasCharacter && matchFrom (at, place + 1));
            case '?': return hasCharacter && matchFrom (at + 1, place + 1);
            case '[':
            {
                const auto close = pattern.find (']', at + 1);
                return hasCharacter && listHolds (pattern.substr (at + 1, close - at - 1), text[place]) && matchFrom (close + 1, place + 1);
            }
            case '{':
            {
                const auto close = pattern.find ('}', at + 1);
                // The added comma ends the last alternative like the others: "1,12" becomes
                // "1,12,", so the loop needs no special case for it.
                const auto alternatives = std::string (pattern.substr (at + 1, close - at - 1)) + ",";

                for (std::size_t start = 0, comma = 0; (comma = alternatives.find (',', start)) != std::string::npos; start = comma + 1)
                {
                    const auto alternative = alternatives.substr (start, comma - start);

                    // An alternative that fits is not final: for "{1,12}8" on "128" the 1 fits but
                    // leaves "28", so the 12 is tried next and the 8 matches. One longer than the
                    // remaining text is compared with a shorter piece and fails.
                    if (text.substr (place, alternative.size()) == alternative && matchFrom (close + 1, place + alternative.size()))
                        return true;
                }

                return false;
            }
            default: return hasCharacter && text[place] == pattern[at] && matchFrom (at + 1, place + 1);
        }
    }

    std::string_view pattern, text;
    std::map<std::pair<std::size_t, std::size_t>, bool> tried;
};

/** The numbers of the range that the reference matches, one by one; none when it finds the pattern not well formed. */
std::optional<Numbers> referenceNumbers (const std::string& pattern, int from, int to)
{
    Numbers numbers;

    for (int number = from; number <= to; ++number)
    {
        // The matcher keeps only views of its strings. The temporary digits live until the end of
        // this statement, by which time result() has run.
        const auto matched = ReferenceMatch (pattern, std::to_string (number)).result();

        if (! matched)
            return std::nullopt;

        numbers.set (static_cast<std::size_t> (number), *matched);
    }

    return numbers;
}

/** Random patterns, most of them well formed: runs of digits, stars and
    question marks, lists and alternatives built of what lists and
    alternatives can hold, now and then a stray bracket or brace. */
std::string randomPattern (std::mt19937& random)
{
    // The doubled '*' and '?' come up twice as often as the other characters. '[' and '{' are
    // absent, so only the group helper opens a list or alternatives.
    static const std::string loose = "0123456789**??,-!x]}";
    static const std::string listed = "0123456789-!x";
    static const std::string alternated = "0123456789,x*";
    const auto pick = [&random] (const std::string& from) { return from[std::uniform_int_distribution<std::size_t> (0, from.size() - 1) (random)]; };
    const auto count = [&random] (int most) { return std::uniform_int_distribution<int> (0, most) (random); };
    // A list or alternatives, left open one time in ten.
    const auto group = [&] (char open, const std::string& inside, int most, char close) {
        std::string text (1, open);

        for (auto n = count (most); n > 0; --n)
            text += pick (inside);

        return count (9) == 0 ? text : text + close;
    };

    std::string pattern;

    for (auto elements = count (5); elements > 0; --elements)
    {
        const auto kind = count (5);
        pattern += kind == 0 ? group ('[', listed, 4, ']') : kind == 1 ? group ('{', alternated, 7, '}')
                                                                       : std::string (1, pick (loose));
    }

    return pattern;
}
} // namespace

TEST (OscPatternMatch, FollowsOscPatternRules)
{
    const OscPatternMatch objects (first, last);

    for (const auto& c : matchCases)
    {
        const auto matched = objects.matchingNumbers (c.pattern);

        if (! c.matches)
            EXPECT_EQ (matched, std::nullopt) << c.pattern;
        else
            EXPECT_EQ (matched, numbersWhere (c.matches)) << c.pattern;
    }
}

// Matching every number at once must give what matching each number's digits
// on their own gives, for any pattern.
TEST (OscPatternMatch, MatchesWhatTheNumbersMatchOneByOne)
{
    // The fixed seed repeats the same patterns in each run with the same standard library, so a
    // pattern printed by a failure comes up again.
    std::mt19937 random (4002);
    const OscPatternMatch every (0, OscPatternMatch::largestNumber);

    for (int round = 0; round < 5000; ++round)
    {
        const auto pattern = randomPattern (random);
        ASSERT_EQ (every.matchingNumbers (pattern), referenceNumbers (pattern, 0, OscPatternMatch::largestNumber)) << pattern;
    }
}

TEST (OscPatternMatch, RefusesWhatIsTooLongToBound)
{
    const OscPatternMatch objects (first, last);
    // With or without one more star the pattern would match any number, so only its length can
    // account for the refusal below.
    const std::string longestPattern (OscPatternMatch::longestPattern, '*');

    EXPECT_EQ (objects.matchingNumbers (longestPattern), numbersWhere ([] (int) { return true; }));
    EXPECT_EQ (objects.matchingNumbers (longestPattern + "*"), std::nullopt);
}

// A lone ']' makes a part a pattern although it matches only itself, while a '-' has a meaning
// just inside a list and leaves "-1" plain.
TEST (OscPatternMatch, TellsPatternsFromPlainParts)
{
    for (const auto* pattern : { "*", "1?", "[1-3]", "{1,2}", "x]" })
        EXPECT_TRUE (OscPatternMatch::isPattern (pattern)) << pattern;

    for (const auto* plain : { "12", "", "abc", "-1" })
        EXPECT_FALSE (OscPatternMatch::isPattern (plain)) << plain;
}
