#include "transport/HostLookup.h"
#include "discovery/SocketAddress.h"
#include "session/SessionSocket.h"
#include "transport/UdpSendingSocket.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

using namespace cmachine;

namespace
{
std::uint32_t loopback()
{
    const std::uint8_t bytes[] { 127, 0, 0, 1 };
    std::uint32_t value = 0;
    std::memcpy (&value, bytes, sizeof (value));
    return value;
}
} // namespace

// The test program runs in a network namespace of its own, with loopback only.
TEST (UdpSendingSocket, SendsEveryDatagramInItsOrderAndMayNotBroadcast)
{
    const auto receiver = SessionSocket::openLoopback (1 << 20);
    ASSERT_TRUE (receiver);
    const auto socket = UdpSendingSocket::open();
    ASSERT_NE (socket, nullptr);

    // More than one call's worth, fewer than the receiver's buffer holds, in
    // runs of one size and of changing sizes, each of which must arrive as
    // it was sent.
    constexpr std::size_t count = SendingSocket::datagramsPerCall * 2 + 40;
    std::vector<std::vector<std::uint8_t>> datagrams;
    std::vector<ByteView> views;

    for (std::size_t i = 0; i < count; ++i)
    {
        datagrams.push_back ({ static_cast<std::uint8_t> (i), static_cast<std::uint8_t> (i >> 8), 0, 0 });
        datagrams.back().resize (i < 100 ? 8 : 4 + 4 * (i % 3), 0xee);
    }

    for (const auto& datagram : datagrams)
        views.emplace_back (datagram);

    const auto destination = SocketAddress::ipv4 (loopback(), receiver->port());
    const auto outcome = socket->send (destination, views.data(), views.size());
    EXPECT_EQ (outcome.sent, count);
    EXPECT_EQ (outcome.failed, 0u);
    EXPECT_FALSE (outcome.wouldBlock);

    for (std::size_t i = 0; i < count; ++i)
    {
        std::uint8_t received[16] {};
        ASSERT_EQ (SessionSocket::waitReadable ({ &*receiver }, 2000), 1u) << "datagram " << i;
        const auto read = receiver->receive (received, sizeof (received));
        ASSERT_TRUE (read) << "datagram " << i;
        ASSERT_EQ (read->size, datagrams[i].size()) << "datagram " << i;
        EXPECT_EQ (received[0] | (received[1] << 8), static_cast<int> (i)) << "in order";
    }

    // Refused by the system, like every datagram after it would be: the
    // socket has no right to broadcast.
    const auto broadcast = SocketAddress::ipv4 (0xffffffffu, receiver->port());
    const auto refused = socket->send (broadcast, views.data(), 2);
    EXPECT_EQ (refused.sent, 0u);
    EXPECT_EQ (refused.failed, 2u);
}

TEST (HostLookup, FindsTheNamesThisComputerKnowsWithoutItsCallerWaiting)
{
    const auto lookup = HostLookup::start ("localhost");
    ASSERT_NE (lookup, nullptr);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (10);

    while (lookup->poll() == HostLookup::Outcome::pending && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));

    ASSERT_EQ (lookup->poll(), HostLookup::Outcome::found);
    EXPECT_EQ (lookup->getAddress(), loopback());
}
