#include "discovery/LineGate.h"

namespace cmachine
{
LineGate::LineGate (LineEmitter receiverToUse) : receiver (std::move (receiverToUse)) {}

void LineGate::deliver (const std::string& line)
{
    {
        const std::lock_guard<std::mutex> lock (stateLock);

        if (closed)
            return;

        ++deliveriesInProgress;
    }

    // The receiver runs without the lock: it may wait for another engine
    // thread that is itself delivering a line.
    receiver (line);

    const std::lock_guard<std::mutex> lock (stateLock);

    if (--deliveriesInProgress == 0)
        idle.notify_all();
}

void LineGate::close()
{
    std::unique_lock<std::mutex> lock (stateLock);
    closed = true;
    idle.wait (lock, [this] { return deliveriesInProgress == 0; });
}
} // namespace cmachine
