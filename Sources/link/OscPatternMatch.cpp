#include "link/OscPatternMatch.h"

#include <cstdint>

namespace cmachine
{

namespace
{
/** The places in the text (0 to its length) that the pattern read so far can
    reach, one bit each. */
using Places = std::uint64_t;

static_assert (OscPatternMatch::longestText < 64, "every place of the text has its bit");

constexpr Places bitOf (std::size_t place) noexcept
{
    return Places { 1 } << place;
}

/** Every place from which one character of the text that passes the test is
    read, moved on by one. */
template <typename Test>
Places stepOne (Places from, std::string_view text, Test&& passes) noexcept
{
    Places to = 0;

    for (std::size_t place = 0; place < text.size(); ++place)
        if ((from & bitOf (place)) != 0 && passes (text[place]))
            to |= bitOf (place + 1);

    return to;
}

/** Every place at or after the first of them: what '*' reaches. */
Places stepAnyRun (Places from, std::size_t textLength) noexcept
{
    if (from == 0)
        return 0;

    const auto allPlaces = bitOf (textLength + 1) - 1;
    const auto belowFirst = (from & (~from + 1)) - 1;
    return allPlaces & ~belowFirst;
}

/** "[...]": the list runs from first to the closing ']'. */
bool isInList (std::string_view list, char c) noexcept
{
    auto negated = false;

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

/** "{...}": from each place, each of the comma-separated strings that the text holds there. */
Places stepAlternatives (Places from, std::string_view text, std::string_view alternatives) noexcept
{
    Places to = 0;

    for (std::size_t start = 0;;)
    {
        const auto comma = alternatives.find (',', start);
        const auto end = comma == std::string_view::npos ? alternatives.size() : comma;
        const auto alternative = alternatives.substr (start, end - start);

        for (std::size_t place = 0; place + alternative.size() <= text.size(); ++place)
            if ((from & bitOf (place)) != 0 && text.substr (place, alternative.size()) == alternative)
                to |= bitOf (place + alternative.size());

        if (comma == std::string_view::npos)
            return to;

        start = comma + 1;
    }
}
} // namespace

bool OscPatternMatch::isPattern (std::string_view part) noexcept
{
    return part.find_first_of ("*?[]{}") != std::string_view::npos;
}

std::optional<bool> OscPatternMatch::matches (std::string_view pattern, std::string_view text) noexcept
{
    if (pattern.size() > longestPattern || text.size() > longestText)
        return std::nullopt;

    Places places = bitOf (0);

    for (std::size_t index = 0; index < pattern.size(); ++index)
    {
        const auto c = pattern[index];

        if (c == '*')
        {
            places = stepAnyRun (places, text.size());
        }
        else if (c == '?')
        {
            places = stepOne (places, text, [] (char) { return true; });
        }
        else if (c == '[' || c == '{')
        {
            const auto close = pattern.find (c == '[' ? ']' : '}', index + 1);

            if (close == std::string_view::npos || close == index + 1)
                return std::nullopt;

            const auto inside = pattern.substr (index + 1, close - index - 1);
            places = c == '[' ? stepOne (places, text, [inside] (char t) { return isInList (inside, t); })
                              : stepAlternatives (places, text, inside);
            index = close;
        }
        else
        {
            places = stepOne (places, text, [c] (char t) { return t == c; });
        }
    }

    return (places & bitOf (text.size())) != 0;
}

} // namespace cmachine
