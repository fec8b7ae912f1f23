#include "WaitUntil.h"

#include "link/RendererInbox.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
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
void sendRepeatedly (const juce::MemoryBlock& datagram, std::size_t count, const juce::String& from = "127.0.0.1")
{
    juce::DatagramSocket sender;
    ASSERT_TRUE (sender.bindToPort (0, from));

    for (std::size_t sent = 0; sent < count; ++sent)
    {
        ASSERT_EQ (sender.write ("127.0.0.1", inboxPort, datagram.getData(), static_cast<int> (datagram.getSize())),
                   static_cast<int> (datagram.getSize()));

        if (sent % 128 == 127)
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
    inbox.acceptReportsFrom (RendererSources::forTarget ("127.0.0.1", {}, {}));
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

TEST (RendererInbox, ReadsOnlyDatagramsFromTheRendererAndCountsTheRest)
{
    std::size_t handed = 0;
    RendererInbox inbox ([&] (const IncomingReport&) { ++handed; });
    ASSERT_TRUE (inbox.open (inboxPort));
    const auto datagram = positionDatagram();

    sendRepeatedly (datagram, 3, "127.0.0.2");
    ASSERT_TRUE (waitUntil ([&] { return inbox.getDatagramsFromStrangers() == 3; })) << "nothing is read before sources are set";

    // A renderer elsewhere whose host also has the address 127.0.0.2.
    inbox.acceptReportsFrom (RendererSources::forTarget ("10.9.9.9", { "127.0.0.2" }, {}));
    sendRepeatedly (datagram, 4, "127.0.0.3");
    sendRepeatedly (datagram, 5, "127.0.0.2");

    EXPECT_TRUE (waitUntil ([&] { return handed == 5; })) << handed;
    EXPECT_EQ (inbox.getDatagramsFromStrangers(), 7u);
}

struct SourcesCase
{
    const char* description;
    juce::String target;
    juce::StringArray hostAddresses;
    juce::StringArray accepted;
    juce::StringArray refused;
};

/** Names the case in test names and failure messages. */
void PrintTo (const SourcesCase& testCase, std::ostream* stream) { *stream << testCase.description; }

class RendererSourcesFor : public ::testing::TestWithParam<SourcesCase>
{
};

std::uint32_t networkOrder (const juce::String& text)
{
    const juce::IPAddress address (text);
    std::uint32_t value = 0;
    std::memcpy (&value, address.address, sizeof (value));
    return value;
}

TEST_P (RendererSourcesFor, AcceptTheRendererAndNoOneElse)
{
    const auto& testCase = GetParam();
    const juce::Array<juce::IPAddress> own { juce::IPAddress ("127.0.0.1"), juce::IPAddress ("192.168.1.2"),
                                             juce::IPAddress ("10.0.0.2"), juce::IPAddress ("fe80::2") };
    const auto sources = RendererSources::forTarget (testCase.target, testCase.hostAddresses, own);

    for (const auto& address : testCase.accepted)
        EXPECT_TRUE (sources.accepts (networkOrder (address))) << testCase.description << ": " << address;

    for (const auto& address : testCase.refused)
        EXPECT_FALSE (sources.accepts (networkOrder (address))) << testCase.description << ": " << address;
}

INSTANTIATE_TEST_SUITE_P (
    Cases,
    RendererSourcesFor,
    ::testing::Values (
        SourcesCase { "renderer elsewhere", "10.0.0.5", {}, { "10.0.0.5" }, { "10.0.0.6", "127.0.0.1", "192.168.1.2", "10.0.0.2" } },
        SourcesCase { "renderer elsewhere with several network cards", "10.0.0.5", { "172.16.0.5", "fe80::5", "not an address" },
                      { "10.0.0.5", "172.16.0.5" }, { "172.16.0.6", "127.0.0.1" } },
        SourcesCase { "renderer on this computer, at a loopback address", "127.0.0.2", {},
                      { "127.0.0.1", "127.0.0.2", "127.9.9.9", "192.168.1.2", "10.0.0.2" }, { "10.0.0.5", "192.168.1.3" } },
        SourcesCase { "renderer on this computer, at one of its addresses", "192.168.1.2", {},
                      { "192.168.1.2", "10.0.0.2", "127.0.0.1" }, { "192.168.1.3" } },
        SourcesCase { "target that is no IPv4 address", "studio.local", { "10.0.0.5" }, {}, { "10.0.0.5", "127.0.0.1", "0.0.0.0" } },
        SourcesCase { "no target", "", {}, {}, { "0.0.0.0", "127.0.0.1" } }));
