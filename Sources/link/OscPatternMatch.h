#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace cmachine
{

/** OSC 1.0 address pattern matching for one part of an address (the text
    between two slashes): '?' matches any one character, '*' any run of
    characters, "[abc]" one character of the list ("a-z" a range, a leading
    '!' the characters not in it), "{one,two}" any of the strings; every other
    character matches itself.

    The work is bounded whatever the pattern: it follows the set of places in
    the text that the pattern so far can reach, one step per pattern
    character, so a match costs at most the pattern's length times the text's,
    and no pattern can make it backtrack. Patterns longer than longestPattern
    and texts longer than longestText are not matched at all. */
class OscPatternMatch
{
public:
    static constexpr std::size_t longestPattern = 32;
    static constexpr std::size_t longestText = 32;

    /** Whether the part holds any of the pattern characters above. */
    static bool isPattern (std::string_view part) noexcept;

    /** Whether the pattern matches the whole text; none when the pattern is
        not well formed (a '[' or '{' left open, an empty list) or either is
        too long. */
    static std::optional<bool> matches (std::string_view pattern, std::string_view text) noexcept;
};

} // namespace cmachine
