#include "core/HostThreadCalls.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace cmachine
{

namespace
{
struct Listeners
{
    // Recursive: a listener tells the host, and the host may call the plug-in
    // back on the same thread before it returns.
    std::recursive_mutex lock;
    std::vector<HostThreadCalls::Listener*> list;
};

Listeners& listeners()
{
    static Listeners instance;
    return instance;
}

std::atomic<bool> somethingWaits { false };
std::atomic<std::thread::id> hostThread { std::thread::id {} };
} // namespace

void HostThreadCalls::add (Listener& listener)
{
    auto& all = listeners();
    const std::lock_guard<std::recursive_mutex> guard (all.lock);
    all.list.push_back (&listener);
}

void HostThreadCalls::remove (Listener& listener)
{
    auto& all = listeners();
    const std::lock_guard<std::recursive_mutex> guard (all.lock);
    all.list.erase (std::remove (all.list.begin(), all.list.end(), &listener), all.list.end());
}

void HostThreadCalls::noteWaiting() noexcept
{
    somethingWaits.store (true);
}

void HostThreadCalls::noteHostThread() noexcept
{
    hostThread.store (std::this_thread::get_id());
}

void HostThreadCalls::hostCallsHere()
{
    // The wrapper reports many calls; while nothing waits, or off the host's
    // UI thread, each costs two loads.
    if (hostThread.load() != std::this_thread::get_id() || ! somethingWaits.load() || ! somethingWaits.exchange (false))
        return;

    auto& all = listeners();
    const std::lock_guard<std::recursive_mutex> guard (all.lock);

    for (std::size_t index = 0; index < all.list.size(); ++index)
        all.list[index]->hostCallsHere();
}

} // namespace cmachine
