#pragma once

#include <cstdint>

namespace cmachine
{

/** The oldest and the newest waiting post of one kind (code and source) on a
    ChangeBoard, packed into one 64-bit word, so that a writer and the delivery
    step can each change both at once with a single compare-and-swap.

    A stamp keeps the low 31 bits of its millisecond, and two stamps are
    compared by their difference: right while they lie less than about twelve
    days apart, where a waiting post lies at most one delivery step from now. */
class WaitingStamps
{
public:
    constexpr WaitingStamps() noexcept = default;
    constexpr explicit WaitingStamps (std::uint64_t packedWord) noexcept : word (packedWord) {}

    constexpr std::uint64_t getWord() const noexcept { return word; }
    constexpr bool isEmpty() const noexcept { return (word & oldestFlag) == 0; }

    /** 0, 1 or 2. */
    int count() const noexcept;

    /** With one more post: the first waiting post of a kind is its oldest; a
        later one becomes the newest, replacing the one before, unless it bears
        the very millisecond of the newest one, which would change nothing. */
    WaitingStamps withPost (std::int64_t stampMs) const noexcept;

    /** True if a delivery step at the given millisecond delivers the kind:
        a post stamped before it waits. */
    bool anyDueBefore (std::int64_t nowMs) const noexcept;

    /** What still waits after a delivery step at the given millisecond: the
        posts stamped in it or later, the older of them as the oldest. */
    WaitingStamps afterStep (std::int64_t nowMs) const noexcept;

private:
    static constexpr std::uint64_t oldestFlag = std::uint64_t { 1 } << 63;
    static constexpr std::uint64_t newestFlag = std::uint64_t { 1 } << 62;
    static constexpr std::uint32_t stampMask = 0x7fffffff;
    static constexpr int oldestShift = 31;

    static std::uint32_t stampOf (std::int64_t ms) noexcept { return static_cast<std::uint32_t> (ms) & stampMask; }
    static bool isBefore (std::uint32_t stamp, std::uint32_t now) noexcept;
    static WaitingStamps of (bool hasOldest, std::uint32_t oldest, bool hasNewest, std::uint32_t newest) noexcept;

    bool hasNewest() const noexcept { return (word & newestFlag) != 0; }
    std::uint32_t oldest() const noexcept { return static_cast<std::uint32_t> (word >> oldestShift) & stampMask; }
    std::uint32_t newest() const noexcept { return static_cast<std::uint32_t> (word) & stampMask; }

    std::uint64_t word = 0;
};

} // namespace cmachine
