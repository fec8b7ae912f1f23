#pragma once

#include "core/WakeWord.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace cmachine
{

class ChangeBoard;

/** The one thread of the process that delivers the posts of every ChangeBoard.

    A session may hold 128 instances; a thread of their own each, waking every
    10 ms, would cost a noticeable share of a core while nothing happens. This
    thread starts with the first board and stops with the last. Every 10 ms it
    runs one delivery step over all attached boards; a board whose lock a reader
    holds at that moment is visited again at the next step. While no post waits
    on any board it sleeps without a timer, where the platform allows
    (WakeWord), until the next post wakes it: a quiet session costs it nothing.
*/
class ChangeDeliveryThread
{
public:
    /** Adds a board to the delivery round, starting the thread if needed.
        @throws std::system_error if the thread cannot be started. */
    static void attach (ChangeBoard& board);

    /** Removes a board, waiting for a delivery step in progress, so that nothing
        is delivered into the board afterwards. The last board stops the thread. */
    static void detach (ChangeBoard& board);

    /** True while the delivery thread runs. */
    static bool isRunning();

    /** Tells the thread that a post waits on some board, after the post is
        recorded, and wakes it if it sleeps. A step that follows no such news
        passes over the boards without looking at any. */
    static void notePost() noexcept;

    static constexpr int stepIntervalMs = 10;

private:
    struct Worker
    {
        std::thread thread;
        std::condition_variable wake;
        std::atomic<bool> stopRequested { false };
    };

    static void run (Worker& worker);
    static void deliverToAll();

    static std::mutex registryLock;
    static std::vector<ChangeBoard*> boards;
    static std::unique_ptr<Worker> worker;
    static std::atomic<bool> postsWaiting;
    static WakeWord postArrived;
};

} // namespace cmachine
