#pragma once

#include <array>
#include <bitset>
#include <cstddef>
#include <optional>
#include <string_view>

namespace cmachine
{

/** OSC 1.0 address pattern matching for one part of an address (the text
    between two slashes) against the decimal numbers of a range, all of them
    at once: '?' matches any one character, '*' any run of characters,
    "[abc]" one character of the list ("a-z" a range, a leading '!' the
    characters not in it), "{one,two}" any of the strings; every other
    character matches itself.

    The numbers are written as ADM-OSC writes an object number: decimal, no
    sign, no leading zero. The match follows, for each place in a number's
    digits, the set of numbers in which the pattern so far reaches that
    place, one step per pattern element over every number at once: a few
    operations on sets of bits per element, whatever the pattern, where
    matching the numbers one by one cost as many matches as there are
    numbers. It never backtracks. Patterns longer than longestPattern are
    not matched at all. */
class OscPatternMatch
{
public:
    static constexpr std::size_t longestPattern = 32;
    static constexpr int largestNumber = 255;

    /** A set of numbers, one bit each, by number. */
    using Numbers = std::bitset<largestNumber + 1>;

    /** Matches against the numbers from first to last (0 to largestNumber). */
    OscPatternMatch (int first, int last) noexcept;

    /** Whether the part holds any of the pattern characters above. */
    static bool isPattern (std::string_view part) noexcept;

    /** The numbers of the range whose digits the pattern matches whole; none
        when the pattern is not well formed (a '[' or '{' left open, an empty
        list) or too long. */
    std::optional<Numbers> matchingNumbers (std::string_view pattern) const noexcept;

private:
    static constexpr std::size_t longestNumber = 3;

    /** For each place in the digits (0 to longestNumber), the numbers in which
        the pattern read so far reaches it. */
    using Places = std::array<Numbers, longestNumber + 1>;

    Places stepDigits (const Places& from, std::array<bool, 10> passes) const noexcept;
    Places stepAnyRun (const Places& from) const noexcept;
    Places stepAlternatives (const Places& from, std::string_view alternatives) const noexcept;

    Numbers range;
    // The numbers whose digit at a place is the one given, and those whose
    // digits end at a place.
    std::array<std::array<Numbers, 10>, longestNumber> digitAt {};
    Places endAt {};
};

} // namespace cmachine
