#pragma once

#include "InProcessRenderer.h"

#include <atomic>
#include <cstdint>
#include <random>
#include <thread>

namespace cmachine::soak
{

/** The renderer's side of the soak. From its own thread it reports every
    object 50 times a second, mostly positions and now and then another
    quantity, with random values; now and then it quits for a moment and comes
    back, as a renderer that restarts does. When it is destroyed the renderer
    is left running. */
class RendererLoad
{
public:
    RendererLoad (testing::InProcessRenderer& renderer, int objectCount, std::uint32_t seed);
    ~RendererLoad();

    RendererLoad (const RendererLoad&) = delete;
    RendererLoad& operator= (const RendererLoad&) = delete;

    std::uint64_t getMessagesSent() const noexcept { return messagesSent.load(); }
    std::uint64_t getRestarts() const noexcept { return restarts.load(); }

    static constexpr int reportsPerSecond = 50;

private:
    void run();
    void reportEveryObject();
    juce::OSCMessage reportFor (int object);
    void restartNowAndThen();

    testing::InProcessRenderer& renderer;
    const int objectCount;
    std::mt19937 random;
    std::atomic<bool> running { true };
    std::atomic<std::uint64_t> messagesSent { 0 };
    std::atomic<std::uint64_t> restarts { 0 };
    int pauseTicks = 0;
    std::thread thread;
};

} // namespace cmachine::soak
