#pragma once

#include "discovery/SocketAddress.h"

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>

namespace cmachine
{
/** Bounds what any one address can draw from the responder straight back.

    A question's source address is whatever its sender wrote, so the answers
    that go straight back to it could be aimed at any host of the link: each
    address may draw at most answersPerSecond of them a second (and as many
    at once after a quiet second). The destinations are kept in a fixed
    table; an address whose allowance has filled up again leaves its place to
    a new one, and while every place is taken by an address still drawing,
    new addresses get nothing. So the responder sends at most
    tableSize * answersPerSecond straight answers a second whoever asks, and
    N hosts on a link answer one address at most N * answersPerSecond times a
    second. Not thread-safe: the responder's thread owns it. */
class DestinationRateLimit
{
public:
    using Clock = std::chrono::steady_clock;

    static constexpr std::size_t tableSize = 64;
    static constexpr int answersPerSecond = 3;

    /** Whether one more answer may go straight to destination (its address,
        whatever the port) at the given time; an answer allowed is counted. */
    bool take (const SocketAddress& destination, Clock::time_point now);

private:
    struct Key
    {
        bool ipv6 = false;
        std::array<std::uint8_t, 16> bytes {};

        bool operator== (const Key& other) const { return ipv6 == other.ipv6 && bytes == other.bytes; }
    };

    /** One destination: the time at which its allowance will be full again
        (the theoretical arrival time of the generic cell rate algorithm). */
    struct Entry
    {
        Key key;
        Clock::time_point fullAgain;
        bool used = false;
    };

    static Key keyOf (const SocketAddress& destination);
    Entry* find (const Key& key);
    Entry* freePlace (Clock::time_point now);

    std::array<Entry, tableSize> entries {};
};
} // namespace cmachine
