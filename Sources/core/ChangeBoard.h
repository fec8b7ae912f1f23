#pragma once

#include "core/ChangeCodeSet.h"

#include <array>
#include <cstdint>
#include <mutex>
#include <vector>

namespace cmachine
{

/** Carries change codes from the writers of one processor to its readers.

    A writer posts a code with its change source; about 1 to 20 ms later the
    process-wide delivery thread (ChangeDeliveryThread) moves it into the sets
    of the three consumer slots, except the slot whose number equals the source
    (source 0, the editor, reaches every slot). Codes are flags: posting one ten
    times before a reader looks is seen once.

    post() is called from the audio thread, so it never allocates and holds the
    board's lock only for a short append. Posts of the same code and source that
    are still waiting are merged where merging cannot change what a reader
    observes: only the oldest and the newest waiting post of each kind are kept,
    since every delivery step that delivers a middle one also delivers the
    oldest. That bounds the waiting list well below its reserved capacity.
*/
class ChangeBoard
{
public:
    /** A clock in milliseconds. Tests substitute their own. */
    using Clock = std::int64_t (*)();

    /** A board served by the process-wide delivery thread, on the monotonic clock. */
    ChangeBoard();

    /** A board that only deliverDue() delivers to, stamping posts with the given
        clock: for tests that step time themselves. */
    explicit ChangeBoard (Clock clock);
    ~ChangeBoard();

    ChangeBoard (const ChangeBoard&) = delete;
    ChangeBoard& operator= (const ChangeBoard&) = delete;

    /** Records a change. Posts with an unknown code or source are ignored. */
    void post (int source, int code) noexcept;

    /** True if the code waits in the slot's set, and then removes it.
        @throws std::out_of_range for a slot outside 0 to 2. */
    bool take (int slot, int code);

    /** Like take(), without removing the code. */
    bool peek (int slot, int code) const;

    /** Removes and returns every code of the set that the slot holds, in one step. */
    ChangeCodeSet takeAll (int slot, ChangeCodeSet codes);

    /** True if the slot holds any code of the set; nothing is removed. */
    bool peekAny (int slot, ChangeCodeSet codes) const;

    /** Delivers every waiting post stamped before the given millisecond.
        Returns false, delivering nothing, if a writer holds the lock right now. */
    bool deliverDue (std::int64_t nowMs) noexcept;

    /** The number of entries in the waiting list, delivered or not. */
    std::size_t getPendingEntryCount() const;

    /** A monotonic clock in milliseconds, the default clock. */
    static std::int64_t steadyMilliseconds() noexcept;

    static constexpr std::size_t reservedEntries = 256;
    static constexpr std::size_t compactionThreshold = 255;

private:
    struct Entry
    {
        int code;
        int source;
        std::int64_t stampMs;
        bool undelivered;
    };

    static constexpr int numKinds = (ChangeCode::last + 1) * ConsumerSlot::count;
    static int kindOf (int source, int code) noexcept     { return code * ConsumerSlot::count + source; }
    static void checkSlot (int slot);

    void compact() noexcept;
    void recordPost (int source, int code, std::int64_t nowMs) noexcept;
    void deliver (Entry& entry) noexcept;

    mutable std::mutex lock;
    std::vector<Entry> pending;
    std::array<ChangeCodeSet, ConsumerSlot::count> consumers;

    // For each kind (code and source): where its newest waiting entry is in
    // `pending`, and how many of its entries wait (0, 1 or 2).
    std::array<int, numKinds> newestWaiting;
    std::array<std::uint8_t, numKinds> waitingCount {};

    const Clock clock;
    const bool servedByDeliveryThread;
};

} // namespace cmachine
