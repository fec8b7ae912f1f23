#pragma once

#include "core/ChangeCodeSet.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>

namespace cmachine
{

/** Carries change codes from the writers of one processor to its readers.

    A writer posts a code with its change source; about 1 to 20 ms later the
    process-wide delivery thread (ChangeDeliveryThread) moves it into the sets
    of the three consumer slots, except the slot whose number equals the source
    (source 0, the editor, reaches every slot). Codes are flags: posting one ten
    times before a reader looks is seen once.

    post() is called from the audio thread, so it neither allocates nor takes
    a lock: a lock shared with the delivery step or a reader would let a post
    wait for a thread that the system has put to sleep, however briefly the
    lock is held. The waiting posts of each kind (code and source) are one
    atomic word that a post changes with a compare-and-swap. Of the posts of a
    kind that still wait, only the oldest and the newest are kept, since every
    delivery step that delivers a middle one also delivers the oldest.

    The consumer sets have a lock that only the readers and the delivery step
    take, so that a reader sees a delivery step whole or not at all.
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

    /** True if the code waits in the slot's set or a post of it that will
        reach the slot still waits for delivery: a reader that must not
        overwrite a change before it has seen it asks this, not peek(). */
    bool isPendingFor (int slot, int code) const;

    /** True if the slot holds any code of the set; nothing is removed. */
    bool peekAny (int slot, ChangeCodeSet codes) const;

    /** Delivers every waiting post stamped before the given millisecond.
        Returns false, delivering nothing, if a reader holds the lock right now. */
    bool deliverDue (std::int64_t nowMs) noexcept;

    /** The number of posts that wait for delivery. */
    std::size_t getPendingEntryCount() const;

    /** True while posts may wait for delivery. */
    bool hasWaitingPosts() const noexcept { return anyWaiting.load(); }

    /** A monotonic clock in milliseconds, the default clock. */
    static std::int64_t steadyMilliseconds() noexcept;

    /** The most posts that can wait at once: the oldest and the newest of each
        kind (code and source). */
    static constexpr std::size_t reservedEntries = 2 * (ChangeCode::last + 1) * ConsumerSlot::count;

private:
    static constexpr int numKinds = (ChangeCode::last + 1) * ConsumerSlot::count;

    static int kindOf (int source, int code) noexcept { return code * ConsumerSlot::count + source; }
    static void checkSlot (int slot);

    /** Delivers the kind if a post of it is due; true while posts of it still wait. */
    bool deliverKind (int kind, std::int64_t nowMs) noexcept;
    void deliverCode (int source, int code) noexcept;
    static bool reaches (int source, int slot) noexcept { return source == ChangeSource::editor || slot != source; }

    // For each kind, the stamps of its oldest and newest waiting post (WaitingStamps).
    std::array<std::atomic<std::uint64_t>, numKinds> waiting {};
    // Set by every post, so that a delivery step passes over a board where
    // nothing waits without looking at each kind.
    std::atomic<bool> anyWaiting { false };

    mutable std::mutex lock;
    std::array<ChangeCodeSet, ConsumerSlot::count> consumers;

    const Clock clock;
    const bool servedByDeliveryThread;
};

} // namespace cmachine
