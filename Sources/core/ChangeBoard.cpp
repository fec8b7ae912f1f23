#include "core/ChangeBoard.h"

#include "core/ChangeDeliveryThread.h"

#include <chrono>
#include <stdexcept>

namespace cmachine
{

ChangeBoard::ChangeBoard()
    : clock (&ChangeBoard::steadyMilliseconds), servedByDeliveryThread (true)
{
    pending.reserve (reservedEntries);
    newestWaiting.fill (-1);
    ChangeDeliveryThread::attach (*this);
}

ChangeBoard::ChangeBoard (Clock clockToUse)
    : clock (clockToUse), servedByDeliveryThread (false)
{
    pending.reserve (reservedEntries);
    newestWaiting.fill (-1);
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
    const std::lock_guard<std::mutex> guard (lock);

    if (pending.size() > compactionThreshold)
        compact();

    recordPost (source, code, nowMs);
}

void ChangeBoard::recordPost (int source, int code, std::int64_t nowMs) noexcept
{
    const auto kind = kindOf (source, code);
    auto& count = waitingCount[static_cast<std::size_t> (kind)];
    auto& newest = newestWaiting[static_cast<std::size_t> (kind)];

    if (count > 0)
    {
        auto& newestEntry = pending[static_cast<std::size_t> (newest)];

        // Same millisecond as the newest waiting post: it is delivered at exactly
        // the same step, so a second entry would change nothing.
        if (newestEntry.stampMs == nowMs)
            return;

        // Two already wait: the newest takes the later stamp; the oldest still
        // guarantees the earliest delivery.
        if (count == 2)
        {
            newestEntry.stampMs = nowMs;
            return;
        }
    }

    newest = static_cast<int> (pending.size());
    ++count;
    pending.push_back ({ code, source, nowMs, true });
}

void ChangeBoard::compact() noexcept
{
    std::size_t kept = 0;

    for (const auto& entry : pending)
        if (entry.undelivered)
            pending[kept++] = entry;

    pending.resize (kept);
    newestWaiting.fill (-1);

    for (std::size_t index = 0; index < pending.size(); ++index)
        newestWaiting[static_cast<std::size_t> (kindOf (pending[index].source, pending[index].code))] = static_cast<int> (index);
}

bool ChangeBoard::deliverDue (std::int64_t nowMs) noexcept
{
    const std::unique_lock<std::mutex> guard (lock, std::try_to_lock);

    if (! guard.owns_lock())
        return false;

    for (auto& entry : pending)
        if (entry.undelivered && entry.stampMs < nowMs)
            deliver (entry);

    return true;
}

void ChangeBoard::deliver (Entry& entry) noexcept
{
    entry.undelivered = false;

    const auto kind = static_cast<std::size_t> (kindOf (entry.source, entry.code));

    if (--waitingCount[kind] == 0)
        newestWaiting[kind] = -1;

    for (int slot = 0; slot < ConsumerSlot::count; ++slot)
        if (entry.source == ChangeSource::editor || slot != entry.source)
            consumers[static_cast<std::size_t> (slot)].insert (entry.code);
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

bool ChangeBoard::peekAny (int slot, ChangeCodeSet codes) const
{
    checkSlot (slot);
    const std::lock_guard<std::mutex> guard (lock);
    return consumers[static_cast<std::size_t> (slot)].intersects (codes);
}

std::size_t ChangeBoard::getPendingEntryCount() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return pending.size();
}

} // namespace cmachine
