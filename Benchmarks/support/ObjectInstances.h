#pragma once

#include "core/CPlugin.h"
#include "link/CController.h"

#include <chrono>
#include <memory>
#include <vector>

namespace cmachine::bench
{

/** Plug-in instances created in this process, all registered with its one
    controller, as a host with that many instances of the plug-in has them. */
class ObjectInstances
{
public:
    enum class Timer
    {
        running, ///< the controller ticks every 50 ms on the message thread
        stopped  ///< the caller ticks with tick()
    };

    ObjectInstances (int count, Timer timer);

    ObjectInstances (const ObjectInstances&) = delete;
    ObjectInstances& operator= (const ObjectInstances&) = delete;

    int size() const noexcept { return static_cast<int> (plugins.size()); }
    CPlugin& operator[] (int index) const { return *plugins[static_cast<std::size_t> (index)]; }

    /** Runs the message loop until every code posted so far has reached the
        controller's slot of every instance; false when the limit passed first. */
    bool awaitDelivery (std::chrono::milliseconds limit) const;

    static CController& controller() { return *CController::getInstance(); }

private:
    bool markerArrivedEverywhere() const;

    std::vector<std::unique_ptr<CPlugin>> plugins;
};

} // namespace cmachine::bench
