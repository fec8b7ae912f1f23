#include "SocketAddressText.h"

#include "discovery/DestinationRateLimit.h"

#include <gtest/gtest.h>

using namespace cmachine;
using namespace std::chrono_literals;

namespace
{
/** The n-th address of 10.0.0.0/8, at some port. */
SocketAddress host (std::uint32_t n, std::uint16_t port = 5353) { return SocketAddress::ipv4 (htonl (0x0A000000 + n), port); }

TEST (DestinationRateLimit, EachAddressDrawsAFewAnswersASecondWhateverItsPort)
{
    DestinationRateLimit limit;
    const auto start = DestinationRateLimit::Clock::now();
    int granted = 0;

    // Ten seconds of an answer asked every 10 ms, from ports that change.
    for (int step = 0; step < 1000; ++step)
        granted += limit.take (host (1, static_cast<std::uint16_t> (40000 + step)), start + step * 10ms) ? 1 : 0;

    EXPECT_GE (granted, 10 * DestinationRateLimit::answersPerSecond);
    EXPECT_LE (granted, 10 * DestinationRateLimit::answersPerSecond + DestinationRateLimit::answersPerSecond);
}

TEST (DestinationRateLimit, AddressesAreCountedApartIPv4AndIPv6Alike)
{
    DestinationRateLimit limit;
    const auto now = DestinationRateLimit::Clock::now();
    const SocketAddress addresses[] { host (1), host (2), addressOf ("fe80::1", 5353), addressOf ("fe80::2", 5353) };

    for (const auto& address : addresses)
    {
        for (int i = 0; i < DestinationRateLimit::answersPerSecond; ++i)
            EXPECT_TRUE (limit.take (address, now)) << address.formatEndpoint (64);

        EXPECT_FALSE (limit.take (address, now)) << address.formatEndpoint (64);
    }
}

TEST (DestinationRateLimit, AFullTableGivesNewAddressesNothingUntilAPlaceFillsUpAgain)
{
    DestinationRateLimit limit;
    const auto start = DestinationRateLimit::Clock::now();

    for (std::uint32_t n = 0; n < DestinationRateLimit::tableSize; ++n)
        for (int i = 0; i < DestinationRateLimit::answersPerSecond; ++i)
            ASSERT_TRUE (limit.take (host (n), start));

    // Every place is held by an address still drawing: forged sources cannot
    // push out the count of the address they aim at.
    EXPECT_FALSE (limit.take (host (1000), start + 500ms));
    EXPECT_TRUE (limit.take (host (0), start + 500ms)) << "known addresses go on drawing";

    // A second later every allowance is full again and its place free.
    EXPECT_TRUE (limit.take (host (1000), start + 1s));
}

TEST (DestinationRateLimit, ATableFullOfOneShotQueriersGivesWayToTheNextOne)
{
    DestinationRateLimit limit;
    const auto start = DestinationRateLimit::Clock::now();

    for (std::uint32_t n = 0; n < DestinationRateLimit::tableSize; ++n)
        ASSERT_TRUE (limit.take (host (n), start + n * 1ms));

    // Each of them owes one answer at most: the oldest gives its place way.
    EXPECT_TRUE (limit.take (host (1000), start + 100ms));
    EXPECT_TRUE (limit.take (host (1000), start + 100ms)) << "and the newcomer keeps it";
}

TEST (DestinationRateLimit, WhatGoesStraightBackInAllIsBoundedWhoeverAsks)
{
    DestinationRateLimit limit;
    const auto start = DestinationRateLimit::Clock::now();
    const auto perSecond = static_cast<int> (DestinationRateLimit::tableSize) * DestinationRateLimit::answersPerSecond;
    int granted = 0;

    // Five seconds of 2,000 new addresses a second.
    for (std::uint32_t n = 0; n < 10000; ++n)
        granted += limit.take (host (n), start + n * 500us) ? 1 : 0;

    EXPECT_GE (granted, 5 * perSecond);
    EXPECT_LE (granted, 5 * perSecond + perSecond);
}

TEST (DestinationRateLimit, AnAddressThatNewcomersPushOutGainsLittle)
{
    DestinationRateLimit limit;
    const auto start = DestinationRateLimit::Clock::now();
    const auto victim = host (5);
    int granted = 0;
    std::uint32_t newcomer = 1000;

    // Ten seconds of the victim asked for every 10 ms, and a new address every millisecond.
    for (int step = 0; step < 10000; ++step)
    {
        const auto now = start + step * 1ms;

        if (step % 10 == 0)
            granted += limit.take (victim, now) ? 1 : 0;

        limit.take (host (newcomer++), now);
    }

    EXPECT_GE (granted, 10 * DestinationRateLimit::answersPerSecond);
    EXPECT_LE (granted, 10 * DestinationRateLimit::answersPerSecond * 3 / 2 + DestinationRateLimit::answersPerSecond);
}
} // namespace
