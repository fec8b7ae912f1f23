#include "link/WakeableWait.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <chrono>
#include <future>

using namespace cmachine;

namespace
{
// A port of this test's own; nothing else sends to it.
constexpr int waitPort = 15343;
// Long enough for a loaded machine; a wait that sleeps on regardless never ends.
constexpr auto promptly = std::chrono::seconds (5);

using Outcome = WakeableWait::Outcome;

class WakeableWaitTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE (socket.bindToPort (waitPort, "127.0.0.1")); }

    std::future<Outcome> waitInBackground()
    {
        return std::async (std::launch::async, [this] { return wait.untilReadable (socket.getRawSocketHandle()); });
    }

    void sendDatagram()
    {
        juce::DatagramSocket sender;
        const char byte = 1;
        ASSERT_EQ (sender.write ("127.0.0.1", waitPort, &byte, 1), 1);
    }

    juce::DatagramSocket socket { false };
    WakeableWait wait;
};
} // namespace

TEST_F (WakeableWaitTest, SleepsUntilWokenAndThenUntilADatagramArrives)
{
    auto woken = waitInBackground();
    EXPECT_EQ (woken.wait_for (std::chrono::milliseconds (300)), std::future_status::timeout) << "woke on its own";
    wait.wake();
    ASSERT_EQ (woken.wait_for (promptly), std::future_status::ready) << "the wake-up did not end the wait";
    EXPECT_EQ (woken.get(), Outcome::woken);

    // The wake-up is used up: the next wait ends for the datagram, not for it.
    auto readable = waitInBackground();
    EXPECT_EQ (readable.wait_for (std::chrono::milliseconds (300)), std::future_status::timeout) << "woke again";
    sendDatagram();
    ASSERT_EQ (readable.wait_for (promptly), std::future_status::ready);
    EXPECT_EQ (readable.get(), Outcome::readable);
}

TEST_F (WakeableWaitTest, AWakeUpBeforeTheWaitEndsItAndResetForgetsIt)
{
    wait.wake();
    auto woken = waitInBackground();
    ASSERT_EQ (woken.wait_for (promptly), std::future_status::ready) << "the wake-up was lost";
    EXPECT_EQ (woken.get(), Outcome::woken);

    wait.wake();
    wait.reset();
    sendDatagram();
    auto readable = waitInBackground();
    ASSERT_EQ (readable.wait_for (promptly), std::future_status::ready);
    EXPECT_EQ (readable.get(), Outcome::readable) << "a forgotten wake-up ended the wait";
}
