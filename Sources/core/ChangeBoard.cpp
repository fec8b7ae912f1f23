/*
 * Moves change codes from writers to readers in two stages. A post only stamps the atomic word of
 * its kind; a delivery step later takes the stamps that are due out of those words and puts the
 * code into the set of each slot that the source reaches. Readers and the delivery step share the
 * lock around the sets, while writers stay outside it. The anyWaiting flag links the stages and
 * lets a step skip an idle board.
 */
#include "core/ChangeBoard.h"

#include "core/ChangeDeliveryThread.h"
#include "core/TickActivity.h"
#include "core/WaitingStamps.h"

#include <chrono>
#include <stdexcept>

namespace cmachine
{

ChangeBoard::ChangeBoard()
    : clock (&ChangeBoard::steadyMilliseconds), servedByDeliveryThread (true)
{
    // Attached in the body, when every member is initialised, since the delivery thread may visit
    // the board at once.
    ChangeDeliveryThread::attach (*this);
}

ChangeBoard::ChangeBoard (Clock clockToUse)
    : clock (clockToUse), servedByDeliveryThread (false)
{
}

ChangeBoard::~ChangeBoard()
{
    // Waits for a delivery step in progress; afterwards nothing reaches this board.
    if (servedByDeliveryThread)
        ChangeDeliveryThread::detach (*this);
}

std::int64_t ChangeBoard::steadyMilliseconds() noexcept
{
    using namespace std::chrono;
    return duration_cast<milliseconds> (steady_clock::now().time_since_epoch()).count();
}

void ChangeBoard::post (int source, int code) noexcept
{
    if (! ChangeSource::isValid (source) || ! ChangeCode::isValid (code))
        return;

    const auto nowMs = clock();
    auto& stamps = waiting[static_cast<std::size_t> (kindOf (source, code))];
    auto current = stamps.load();

    // A failed swap reloads current, so the new stamp is added to what another writer or a
    // delivery step has just left.
    while (! stamps.compare_exchange_weak (current, WaitingStamps (current).withPost (nowMs).getWord()))
        continue;

    // Set only after the stamp is in place: a step that clears the flag too early for this post
    // finds it set again.
    anyWaiting.store (true);

    if (servedByDeliveryThread)
        ChangeDeliveryThread::notePost();
}

bool ChangeBoard::deliverDue (std::int64_t nowMs) noexcept
{
    if (! anyWaiting.load())
        return true;

    const std::unique_lock<std::mutex> guard (lock, std::try_to_lock);

    // False tells the delivery thread to come back at its next step; the stamps and the flag are
    // untouched.
    if (! guard.owns_lock())
        return false;

    // Cleared before the scan, because clearing it afterwards could wipe out the flag of a post
    // whose kind was already passed.
    anyWaiting.store (false);
    auto stillWaiting = false;

    // The call stands left of the || so that every kind is visited even once stillWaiting is true.
    for (int kind = 0; kind < numKinds; ++kind)
        stillWaiting = deliverKind (kind, nowMs) || stillWaiting;

    // A post that came in meanwhile has set the flag again itself.
    if (stillWaiting)
        anyWaiting.store (true);

    return true;
}

bool ChangeBoard::deliverKind (int kind, std::int64_t nowMs) noexcept
{
    auto& stamps = waiting[static_cast<std::size_t> (kind)];
    auto current = stamps.load();

    // A post may change the word between the load and the swap; the step then
    // looks at what the post left.
    for (;;)
    {
        const WaitingStamps before (current);

        // Posts that are too young stay, and returning true for them keeps the board flagged for a
        // later step.
        if (! before.anyDueBefore (nowMs))
            return ! before.isEmpty();

        const auto after = before.afterStep (nowMs);

        if (stamps.compare_exchange_weak (current, after.getWord()))
        {
            // Undoes kindOf(): source 2 with code 5 is kind 17, and 17 % 3 gives 2, 17 / 3 gives
            // 5.
            deliverCode (kind % ConsumerSlot::count, kind / ConsumerSlot::count);
            return ! after.isEmpty();
        }
    }
}

void ChangeBoard::deliverCode (int source, int code) noexcept
{
    // Source 1 fills slots 0 and 2, while source 0 fills all three.
    for (int slot = 0; slot < ConsumerSlot::count; ++slot)
        if (reaches (source, slot))
            consumers[static_cast<std::size_t> (slot)].insert (code);

    TickActivity::note();
}

void ChangeBoard::checkSlot (int slot)
{
    if (slot < 0 || slot >= ConsumerSlot::count)
        throw std::out_of_range ("ChangeBoard: consumer slot out of range");
}

bool ChangeBoard::take (int slot, int code)
{
    checkSlot (slot);
    const std::lock_guard<std::mutex> guard (lock);
    auto& set = consumers[static_cast<std::size_t> (slot)];

    if (! set.contains (code))
        return false;

    set.erase (code);
    return true;
}

ChangeCodeSet ChangeBoard::takeAll (int slot, ChangeCodeSet codes)
{
    checkSlot (slot);
    const std::lock_guard<std::mutex> guard (lock);
    auto& set = consumers[static_cast<std::size_t> (slot)];
    const auto taken = set.intersection (codes);
    set = set.without (codes);
    return taken;
}

bool ChangeBoard::peek (int slot, int code) const
{
    checkSlot (slot);
    const std::lock_guard<std::mutex> guard (lock);
    return consumers[static_cast<std::size_t> (slot)].contains (code);
}

bool ChangeBoard::isPendingFor (int slot, int code) const
{
    checkSlot (slot);

    // An unknown code must stop here, as it would make kindOf() index outside the waiting array.
    if (! ChangeCode::isValid (code))
        return false;

    // Under the lock a delivery step is whole: a post leaves its waiting
    // stamps only together with its arrival in the slots' sets.
    const std::lock_guard<std::mutex> guard (lock);

    if (consumers[static_cast<std::size_t> (slot)].contains (code))
        return true;

    for (int source = 0; source < ConsumerSlot::count; ++source)
        if (reaches (source, slot) && ! WaitingStamps (waiting[static_cast<std::size_t> (kindOf (source, code))].load()).isEmpty())
            return true;

    return false;
}

bool ChangeBoard::peekAny (int slot, ChangeCodeSet codes) const
{
    checkSlot (slot);
    const std::lock_guard<std::mutex> guard (lock);
    return consumers[static_cast<std::size_t> (slot)].intersects (codes);
}

std::size_t ChangeBoard::getPendingEntryCount() const
{
    std::size_t count = 0;

    // Words are read one by one without the lock, so posts or a step running meanwhile can give a
    // sum that held at no single moment.
    for (const auto& stamps : waiting)
        count += static_cast<std::size_t> (WaitingStamps (stamps.load()).count());

    return count;
}

} // namespace cmachine
