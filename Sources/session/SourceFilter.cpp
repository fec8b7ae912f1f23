/*
 * Keeps a set of IPv4 addresses in the first count places of a fixed array and looks a source up
 * by linear search, with loopback as a switch beside the table.
 */
#include "session/SourceFilter.h"

#include <algorithm>
#include <cstring>

namespace cmachine
{
void SourceFilter::add (std::uint32_t address) noexcept
{
    const auto end = addresses.begin() + static_cast<std::ptrdiff_t> (count);

    if (count < maxAddresses && std::find (addresses.begin(), end, address) == end)
        addresses[count++] = address;
}

bool SourceFilter::accepts (std::uint32_t source) const noexcept
{
    if (anyLoopback && isLoopback (source))
        return true;

    const auto end = addresses.begin() + static_cast<std::ptrdiff_t> (count);
    return std::find (addresses.begin(), end, source) != end;
}

bool SourceFilter::isLoopback (std::uint32_t networkOrder) noexcept
{
    std::uint8_t first = 0;
    std::memcpy (&first, &networkOrder, 1);
    return first == 127;
}

bool SourceFilter::operator== (const SourceFilter& other) const noexcept
{
    // Compared place by place: the same addresses added in another order make an unequal filter.
    // Places beyond count do not matter.
    return anyLoopback == other.anyLoopback && count == other.count
        && std::equal (addresses.begin(), addresses.begin() + static_cast<std::ptrdiff_t> (count), other.addresses.begin());
}
} // namespace cmachine
