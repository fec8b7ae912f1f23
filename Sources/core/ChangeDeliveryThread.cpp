#include "core/ChangeDeliveryThread.h"

#include "core/ChangeBoard.h"
#include "discovery/ThreadName.h"

#include <algorithm>
#include <chrono>

namespace cmachine
{

std::mutex ChangeDeliveryThread::registryLock;
std::vector<ChangeBoard*> ChangeDeliveryThread::boards;
std::unique_ptr<ChangeDeliveryThread::Worker> ChangeDeliveryThread::worker;
std::atomic<bool> ChangeDeliveryThread::postsWaiting { false };
WakeWord ChangeDeliveryThread::postArrived;

void ChangeDeliveryThread::attach (ChangeBoard& board)
{
    const std::lock_guard<std::mutex> guard (registryLock);
    boards.push_back (&board);

    if (worker != nullptr)
        return;

    auto newWorker = std::make_unique<Worker>();

    try
    {
        newWorker->thread = std::thread (&ChangeDeliveryThread::run, std::ref (*newWorker));
    }
    catch (...)
    {
        boards.pop_back();
        throw;
    }

    worker = std::move (newWorker);
}

void ChangeDeliveryThread::detach (ChangeBoard& board)
{
    std::unique_ptr<Worker> stoppingWorker;

    {
        // The delivery step holds this lock, so taking it waits for a step in progress.
        const std::lock_guard<std::mutex> guard (registryLock);
        boards.erase (std::remove (boards.begin(), boards.end(), &board), boards.end());

        if (! boards.empty() || worker == nullptr)
            return;

        worker->stopRequested = true;
        worker->wake.notify_one();
        postArrived.bump();
        stoppingWorker = std::move (worker);
    }

    // Joined outside the lock: a board attached meanwhile starts a worker of its own,
    // while this one sees its own stop flag and ends.
    stoppingWorker->thread.join();
}

bool ChangeDeliveryThread::isRunning()
{
    const std::lock_guard<std::mutex> guard (registryLock);
    return worker != nullptr;
}

void ChangeDeliveryThread::run (Worker& self)
{
    nameCurrentThread ("cm deliveries");
    std::unique_lock<std::mutex> guard (registryLock);

    while (! self.stopRequested)
    {
        deliverToAll();

        if (WakeWord::sleepsWithoutTimer && ! postsWaiting.load())
        {
            // Nothing waits on any board: no step until a post or the stop.
            guard.unlock();
            postArrived.sleepIf ([&self] { return ! postsWaiting.load() && ! self.stopRequested; });
            guard.lock();
            continue;
        }

        self.wake.wait_for (guard, std::chrono::milliseconds (stepIntervalMs),
                            [&self] { return self.stopRequested.load(); });
    }
}

void ChangeDeliveryThread::notePost() noexcept
{
    // Read first: while the flag is set, posts leave its cache line shared.
    // The post that sets it wakes the thread if it sleeps.
    if (! postsWaiting.load() && ! postsWaiting.exchange (true))
        postArrived.bump();
}

void ChangeDeliveryThread::deliverToAll()
{
    if (! postsWaiting.exchange (false))
        return;

    const auto nowMs = ChangeBoard::steadyMilliseconds();
    auto stillWaiting = false;

    // A board whose posts are not all due, or whose lock a reader held, needs
    // the next step as well.
    for (auto* board : boards)
        stillWaiting = ! board->deliverDue (nowMs) || board->hasWaitingPosts() || stillWaiting;

    if (stillWaiting)
        notePost();
}

} // namespace cmachine
