#pragma once

#include <atomic>
#include <cstdint>

namespace cmachine
{

/** Whether reports that a link hands over are still its peer's: they are not
    once the link has turned to another peer since they were read. Asked under
    the link lock, under which a link turns. */
class ReportFreshness
{
public:
    /** Reports made in the process, never stale. */
    ReportFreshness() = default;

    /** Reports read while the link had turned this many times. */
    ReportFreshness (const std::atomic<std::uint64_t>& turnsToWatch, std::uint64_t turnsWhenRead) noexcept
        : turns (&turnsToWatch), readAt (turnsWhenRead)
    {
    }

    bool isFresh() const noexcept { return turns == nullptr || turns->load() == readAt; }

private:
    const std::atomic<std::uint64_t>* turns = nullptr;
    std::uint64_t readAt = 0;
};

} // namespace cmachine
