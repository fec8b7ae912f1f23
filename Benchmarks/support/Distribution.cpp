/*
 * Stores samples in memory reserved up front and picks percentiles from a partly sorted copy.
 */
#include "Distribution.h"

#include <algorithm>
#include <cmath>

namespace cmachine::bench
{

Distribution::Distribution (std::size_t capacity)
{
    samples.reserve (capacity);
}

void Distribution::add (std::int64_t nanoseconds) noexcept
{
    // Growing would call the heap, so samples past the reserved capacity are dropped.
    if (samples.size() < samples.capacity())
        samples.push_back (nanoseconds);
}

std::int64_t Distribution::percentile (double q) const
{
    if (samples.empty())
        return 0;

    auto sorted = samples;
    // Nearest rank: q 0.5 of 5 samples gives 2.5, rounded up to rank 3, index 2.
    const auto rank = static_cast<std::size_t> (std::ceil (std::clamp (q, 0.0, 1.0) * static_cast<double> (sorted.size())));
    const auto index = rank == 0 ? 0 : rank - 1;
    std::nth_element (sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t> (index), sorted.end());
    return sorted[index];
}

} // namespace cmachine::bench
