/*
 * Turns the start of a text into an int in one pass over blanks, one optional sign and digits, so
 * " -12ab" gives -12.
 */
#include "core/LeadingInteger.h"

#include <cstdint>
#include <limits>

namespace cmachine
{

namespace
{
bool isBlank (char c) noexcept
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool isDigit (char c) noexcept
{
    return c >= '0' && c <= '9';
}
} // namespace

int readLeadingInteger (std::string_view text) noexcept
{
    std::size_t position = 0;

    while (position < text.size() && isBlank (text[position]))
        ++position;

    auto negative = false;

    if (position < text.size() && (text[position] == '-' || text[position] == '+'))
        negative = text[position++] == '-';

    // Accumulated as a magnitude beyond int's range, then saturated.
    constexpr auto limit = static_cast<std::int64_t> (std::numeric_limits<int>::max()) + 1;
    std::int64_t magnitude = 0;

    // Digits past the limit are still consumed but no longer added, so the magnitude stays below
    // 21474836490 and cannot overflow 64 bits.
    for (; position < text.size() && isDigit (text[position]); ++position)
        if (magnitude <= limit)
            magnitude = magnitude * 10 + (text[position] - '0');

    // The magnitude 2147483648 is exactly int's minimum when negative, but already saturates when
    // positive.
    if (negative)
        return magnitude >= limit ? std::numeric_limits<int>::min() : static_cast<int> (-magnitude);

    return magnitude >= limit ? std::numeric_limits<int>::max() : static_cast<int> (magnitude);
}

} // namespace cmachine
