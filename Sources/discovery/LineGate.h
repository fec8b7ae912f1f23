#pragma once

#include "discovery/LineEmitter.h"

#include <condition_variable>
#include <mutex>
#include <string>

namespace cmachine
{
/** Passes engine lines to one receiver until it is closed.

    Lines arrive on any engine thread. close() lets no new line through and
    returns only after every line already on its way has been delivered, so
    that the receiver can be destroyed right after. */
class LineGate
{
public:
    explicit LineGate (LineEmitter receiverToUse);

    LineGate (const LineGate&) = delete;
    LineGate& operator= (const LineGate&) = delete;

    void deliver (const std::string& line);

    /** Must not be called from inside a delivery. */
    void close();

private:
    LineEmitter receiver;
    std::mutex stateLock;
    std::condition_variable idle;
    int deliveriesInProgress = 0;
    bool closed = false;
};
} // namespace cmachine
