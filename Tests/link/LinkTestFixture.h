#pragma once

#include "BoardMarker.h"
#include "RendererPeer.h"

#include "core/CPlugin.h"
#include "link/CController.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace cmachine::testing
{

/** Instances of the plug-in with the real controller and real UDP sockets, and
    a liblo peer in the renderer's place. The controller's timer is stopped:
    tests call tick() so that every run sees the same sequence. */
class LinkTest : public ::testing::Test
{
protected:
    /** Beyond the tick on which an instance whose link is on asks for its object again. */
    static constexpr int repeatedRequestTicksAndMore = RendererLink::repeatedRequestTicks + 5;

    void SetUp() override
    {
        ASSERT_TRUE (peer.isReady()) << "the liblo peer did not start";
    }

    void TearDown() override
    {
        plugins.clear();
        EXPECT_EQ (CController::getInstanceWithoutCreating(), nullptr);
    }

    CPlugin& addPlugin()
    {
        plugins.push_back (std::make_unique<CPlugin>());
        controller().stopTimer();
        return *plugins.back();
    }

    static CController& controller() { return *CController::getInstance(); }

    /** Ticks, and waits after each tick until what it handed to the sending
        threads has left, so that one tick's messages never wait for the
        next one's. */
    static void tick (int count = 1)
    {
        for (int i = 0; i < count; ++i)
        {
            controller().timerCallback();
            ASSERT_TRUE (controller().waitUntilSent (std::chrono::seconds (2)));
        }
    }

    /** Waits until the board has moved the code into the controller's slot. */
    static bool reachesController (CPlugin& plugin, int code)
    {
        return waitUntil ([&] { return plugin.peekChange (ConsumerSlot::controller, code); });
    }

    /** Waits until the condition holds without letting the message thread
        run, as while it is held up (a modal dialog, a host loading). */
    template <typename Condition>
    static bool waitWithMessagesHeldUp (Condition&& condition)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (3);

        while (! condition())
        {
            if (std::chrono::steady_clock::now() >= deadline)
                return false;

            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }

        return true;
    }

    static bool reachesEditor (CPlugin& plugin, int code)
    {
        return waitUntil ([&] { return plugin.peekChange (ConsumerSlot::editor, code); });
    }

    /** Lets every post settle, sends what is pending, and drops what the peer got. */
    void quiesce()
    {
        for (auto& plugin : plugins)
            ASSERT_TRUE (allPostsDelivered (*plugin));

        tick();
        peer.collectSentSoFar();

        for (auto& plugin : plugins)
            ASSERT_TRUE (forgetAllCodes (*plugin));
    }

    /** Sends a message to the plug-in, then a master level marker, and waits
        until the marker is applied: messages arrive in order, so the first
        one has been handled by then. */
    void deliverToPlugin (const juce::String& path, const std::vector<SentArgument>& arguments)
    {
        ASSERT_TRUE (peer.send (path, arguments));
        awaitMarker();
    }

    void awaitMarker()
    {
        markerLevel = markerLevel > -80.0f ? -83.0f : markerLevel + 0.5f;
        ASSERT_TRUE (peer.send ("/cm/plugin/master/level", { { 'f', markerLevel } }));
        ASSERT_TRUE (waitUntil ([this] {
            return std::abs (plugins.front()->getParameterValue (ParameterIndex::masterLevel) - markerLevel) < 0.001f;
        })) << "the marker never arrived";
    }

    RendererPeer peer;
    std::vector<std::unique_ptr<CPlugin>> plugins;
    float markerLevel = -83.0f;
};

} // namespace cmachine::testing
