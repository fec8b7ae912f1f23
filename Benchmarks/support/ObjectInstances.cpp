#include "ObjectInstances.h"

namespace cmachine::bench
{

namespace
{
// Nothing else posts the reserved identity code, and the board delivers in
// the order of the posts' stamps: once it arrives, every earlier post has.
constexpr int marker = ChangeCode::identityReserved;
} // namespace

ObjectInstances::ObjectInstances (int count, Timer timer)
{
    for (int index = 0; index < count; ++index)
        plugins.push_back (std::make_unique<CPlugin>());

    if (timer == Timer::stopped)
        controller().stopTimer();
}

bool ObjectInstances::awaitDelivery (std::chrono::milliseconds limit) const
{
    for (const auto& plugin : plugins)
        plugin->postChange (ChangeSource::host, marker);

    const auto deadline = std::chrono::steady_clock::now() + limit;
    auto arrived = markerArrivedEverywhere();

    while (! arrived && std::chrono::steady_clock::now() < deadline)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
        arrived = markerArrivedEverywhere();
    }

    for (const auto& plugin : plugins)
        for (const auto slot : { ConsumerSlot::editor, ConsumerSlot::controller })
            plugin->takeChange (slot, marker);

    return arrived;
}

bool ObjectInstances::markerArrivedEverywhere() const
{
    for (const auto& plugin : plugins)
        if (! plugin->peekChange (ConsumerSlot::controller, marker))
            return false;

    return true;
}

} // namespace cmachine::bench
