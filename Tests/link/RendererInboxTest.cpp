#include "WaitUntil.h"

#include "link/RendererInbox.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace cmachine;
using namespace cmachine::testing;

namespace
{
// A port of this test's own, beside the controller's, which other tests bind.
constexpr int inboxPort = 15342;

/** "/cm/plugin/obj/pos/xyz/1" with three floats, as the renderer sends it. */
juce::MemoryBlock positionDatagram()
{
    juce::MemoryOutputStream out;
    const char address[] = "/cm/plugin/obj/pos/xyz/1";     // 24 characters, padded to 28
    out.write (address, sizeof (address));
    out.writeRepeatedByte (0, 28 - sizeof (address));
    out.write (",fff\0\0\0", 8);

    for (const auto value : { 0.25f, 0.5f, 0.75f })
        out.writeFloatBigEndian (value);

    return out.getMemoryBlock();
}

/** Sends the datagram the given number of times, pausing now and then so that
    the inbox's thread keeps up and none is lost in the socket. */
void sendRepeatedly (const juce::MemoryBlock& datagram, std::size_t count)
{
    juce::DatagramSocket sender;

    for (std::size_t sent = 0; sent < count; ++sent)
    {
        ASSERT_EQ (sender.write ("127.0.0.1", inboxPort, datagram.getData(), static_cast<int> (datagram.getSize())),
                   static_cast<int> (datagram.getSize()));

        if (sent % 32 == 31)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
}
} // namespace

TEST (RendererInbox, AFloodWhileTheMessageThreadIsHeldUpQueuesNoMoreThanItsBound)
{
    std::size_t handed = 0;
    float lastZ = 0.0f;
    RendererInbox inbox ([&] (const IncomingReport& report)
    {
        ++handed;
        lastZ = report.floatAt (2);
    });
    ASSERT_TRUE (inbox.open (inboxPort));

    // The message thread runs no loop while the flood arrives.
    const auto datagram = positionDatagram();
    sendRepeatedly (datagram, RendererInbox::maxQueuedReports + 20000);
    std::this_thread::sleep_for (std::chrono::milliseconds (300));

    EXPECT_TRUE (waitUntil ([&] { return handed > 0; }));
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
    EXPECT_EQ (handed, RendererInbox::maxQueuedReports);
    EXPECT_FLOAT_EQ (lastZ, 0.75f);

    // Once the queue is handed over, reports flow again.
    sendRepeatedly (datagram, 10);
    EXPECT_TRUE (waitUntil ([&] { return handed == RendererInbox::maxQueuedReports + 10; })) << handed;
}
