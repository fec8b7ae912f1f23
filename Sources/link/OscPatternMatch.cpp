/*
 * Finds the numbers a pattern matches by moving sets of numbers along, one bit per number. The
 * constructor files each number of the range under its digit at each place and under its length.
 * matchingNumbers starts with the whole range at place 0, and each pattern element, through one of
 * the step functions, carries the numbers it fits to later places and drops the others. At the end
 * a number counts only if it stands at the place where its own digits end. The tables are filled
 * once, and matching only reads them.
 */
#include "link/OscPatternMatch.h"

#include <algorithm>
#include <charconv>

namespace cmachine
{

namespace
{
constexpr std::array<bool, 10> everyDigit { true, true, true, true, true, true, true, true, true, true };

bool isDigit (char c) noexcept
{
    return c >= '0' && c <= '9';
}

/** "[...]": the list runs from first to the closing ']'. */
bool isInList (std::string_view list, char c) noexcept
{
    auto negated = false;

    // After the '!' is taken off, the list may be empty: "!" alone excludes nothing and so passes
    // every character.
    if (! list.empty() && list.front() == '!')
    {
        negated = true;
        list.remove_prefix (1);
    }

    auto found = false;

    for (std::size_t index = 0; index < list.size() && ! found; ++index)
    {
        // A '-' between two characters is a range; first or last it is itself.
        if (index + 2 < list.size() && list[index + 1] == '-')
        {
            // "1-35" passes 1 to 3, then 5. A range written backwards, such as "3-1", passes
            // nothing.
            found = c >= list[index] && c <= list[index + 2];
            index += 2;
        }
        else
        {
            found = c == list[index];
        }
    }

    return found != negated;
}

std::array<bool, 10> digitsInList (std::string_view list) noexcept
{
    std::array<bool, 10> listed {};

    for (std::size_t digit = 0; digit < listed.size(); ++digit)
        listed[digit] = isInList (list, static_cast<char> ('0' + digit));

    return listed;
}

// Any character but a digit gives an empty set, and stepDigits then empties every place: a pattern
// with a letter in it is well formed but matches no number.
std::array<bool, 10> digitsEqualTo (char c) noexcept
{
    std::array<bool, 10> equal {};

    if (isDigit (c))
        equal[static_cast<std::size_t> (c - '0')] = true;

    return equal;
}
} // namespace

OscPatternMatch::OscPatternMatch (int first, int last) noexcept
{
    // The limits are clamped so that every number is a valid bit index and fits in three digits,
    // which is why the result of to_chars needs no check. With first beyond last the range stays
    // empty.
    for (auto number = std::max (first, 0); number <= std::min (last, largestNumber); ++number)
    {
        char digits[longestNumber];
        const auto written = std::to_chars (std::begin (digits), std::end (digits), number);
        const auto length = static_cast<std::size_t> (written.ptr - digits);
        const auto bit = static_cast<std::size_t> (number);

        for (std::size_t place = 0; place < length; ++place)
            digitAt[place][static_cast<std::size_t> (digits[place] - '0')].set (bit);

        // Every number has at least one digit, so endAt[0] stays empty and an empty pattern
        // matches nothing.
        endAt[length].set (bit);
        range.set (bit);
    }
}

bool OscPatternMatch::isPattern (std::string_view part) noexcept
{
    return std::any_of (part.begin(), part.end(), [] (char c) {
        return c == '*' || c == '?' || c == '[' || c == ']' || c == '{' || c == '}';
    });
}

std::optional<OscPatternMatch::Numbers> OscPatternMatch::matchingNumbers (std::string_view pattern) const noexcept
{
    if (pattern.size() > longestPattern)
        return std::nullopt;

    Places places {};
    places[0] = range;

    for (std::size_t index = 0; index < pattern.size(); ++index)
    {
        const auto c = pattern[index];

        if (c == '*')
        {
            places = stepAnyRun (places);
        }
        else if (c == '?')
        {
            places = stepDigits (places, everyDigit);
        }
        else if (c == '[' || c == '{')
        {
            const auto close = pattern.find (c == '[' ? ']' : '}', index + 1);

            // "[]" and "{}" are refused like a bracket left open. No value means a refused
            // pattern; an empty set means a valid one that fits no number.
            if (close == std::string_view::npos || close == index + 1)
                return std::nullopt;

            const auto inside = pattern.substr (index + 1, close - index - 1);
            places = c == '[' ? stepDigits (places, digitsInList (inside)) : stepAlternatives (places, inside);
            // The loop's own increment then steps past the closing bracket.
            index = close;
        }
        else
        {
            places = stepDigits (places, digitsEqualTo (c));
        }
    }

    Numbers matched;

    // In the range 1 to 128, "1?" leaves 10 to 19 and 100 to 128 at place 2; endAt[2] keeps only
    // 10 to 19, because the longer numbers have a digit left over.
    for (std::size_t place = 0; place < places.size(); ++place)
        matched |= places[place] & endAt[place];

    return matched;
}

OscPatternMatch::Places OscPatternMatch::stepDigits (const Places& from, std::array<bool, 10> passes) const noexcept
{
    Places to {};

    for (std::size_t place = 0; place < longestNumber; ++place)
    {
        Numbers passing;

        for (std::size_t digit = 0; digit < passes.size(); ++digit)
            if (passes[digit])
                passing |= digitAt[place][digit];

        // A number with no digit at this place is in none of the digitAt sets, so it drops out
        // here. Whatever stood at the last place is dropped too, as there is no fourth digit to
        // read.
        to[place + 1] = from[place] & passing;
    }

    return to;
}

OscPatternMatch::Places OscPatternMatch::stepAnyRun (const Places& from) const noexcept
{
    // A number reaches every place from the first it has reached to its end.
    Places to {};
    Numbers reached, notEnded = range;

    // A run may be empty or take all the digits left: 12, reached at place 1, is set at places 1
    // and 2. Its end must leave notEnded only after place 2 is written, or the run could not reach
    // the end of the number.
    for (std::size_t place = 0; place < to.size(); ++place)
    {
        reached |= from[place];
        to[place] = reached & notEnded;
        notEnded &= ~endAt[place];
    }

    return to;
}

OscPatternMatch::Places OscPatternMatch::stepAlternatives (const Places& from, std::string_view alternatives) const noexcept
{
    Places to {};
    // The alternatives of one digit, the usual kind ("{1,3,7}"), take one step together.
    std::array<bool, 10> singleDigits {};
    auto anySingleDigit = false;

    // Past the last comma, start is one beyond the end.
    for (std::size_t start = 0; start <= alternatives.size();)
    {
        auto end = start;

        while (end < alternatives.size() && alternatives[end] != ',')
            ++end;

        const auto alternative = alternatives.substr (start, end - start);
        start = end + 1;

        if (alternative.size() == 1 && isDigit (alternative.front()))
        {
            singleDigits[static_cast<std::size_t> (alternative.front() - '0')] = true;
            anySingleDigit = true;
        }
        // An alternative that is not all digits is in no number.
        else if (alternative.size() <= longestNumber && std::all_of (alternative.begin(), alternative.end(), isDigit))
        {
            // An empty alternative gets here too and leaves each number where it stands, so
            // "{,1}2" matches both 2 and 12.
            for (std::size_t place = 0; place + alternative.size() <= longestNumber; ++place)
            {
                auto holding = from[place];

                for (std::size_t offset = 0; offset < alternative.size(); ++offset)
                    holding &= digitAt[place + offset][static_cast<std::size_t> (alternative[offset] - '0')];

                // Results are joined, since several alternatives can lead to the same place, as
                // both do in "{12,34}".
                to[place + alternative.size()] |= holding;
            }
        }
    }

    if (anySingleDigit)
    {
        const auto stepped = stepDigits (from, singleDigits);

        for (std::size_t place = 0; place < to.size(); ++place)
            to[place] |= stepped[place];
    }

    return to;
}

} // namespace cmachine
