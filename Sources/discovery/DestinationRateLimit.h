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
    table. A new address takes the place of one whose allowance has filled up
    again or, while every place is taken, of the one whose allowance will be
    full soonest, if that one owes no more than one answer; it takes over
    what its place owes. So a table full of one-shot queriers still answers
    the next one, an address that keeps drawing is never pushed out, and one
    that is pushed out gains one answer at most. Each place draws at most
    answersPerSecond a second whoever holds it, so the responder sends at
    most tableSize * answersPerSecond straight answers a second whoever asks,
    and N hosts on a link answer one address at most N * answersPerSecond
    times a second (a little more while new addresses keep pushing it out).
    Not thread-safe: the responder's thread owns it. */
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
