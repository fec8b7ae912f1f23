#pragma once

#include <cstdint>
#include <vector>

namespace cmachine::bench
{

/** Durations in nanoseconds, kept whole so that percentiles are exact. Room
    for every sample is taken at construction: adding never allocates, so the
    thread under measurement can record its own samples. */
class Distribution
{
public:
    explicit Distribution (std::size_t capacity);

    /** Ignored once the capacity is reached. */
    void add (std::int64_t nanoseconds) noexcept;

    std::size_t size() const noexcept { return samples.size(); }

    /** The smallest sample that at least the fraction q of all samples do not
        exceed (q = 0.5 the median, q = 1 the worst); 0 when empty. */
    std::int64_t percentile (double q) const;

    std::int64_t worst() const { return percentile (1.0); }

private:
    std::vector<std::int64_t> samples;
};

} // namespace cmachine::bench
