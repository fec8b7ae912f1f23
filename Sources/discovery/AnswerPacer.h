#pragma once

#include "discovery/DestinationRateLimit.h"
#include "discovery/MdnsMessages.h"
#include "discovery/SocketAddress.h"

#include <array>
#include <chrono>
#include <cstddef>
#include <optional>
#include <vector>

namespace cmachine
{
/** What the responder answers with. */
enum class AnswerKind
{
    enumeration,
    service
};

/** Keeps the responder's answers in bounds, whatever it hears: one answer of
    each kind and destination per received message, however often the message
    repeats its question; on each link and for each address family at most
    one answer of each kind to the group per second (RFC 6762, section 6); and
    what goes straight to the address a message came from, which its sender
    chose, at most a few answers a second for any one address
    (DestinationRateLimit). An mDNS querier listens on the group as well, so
    its answer goes straight back only when it is no larger than what is left
    of the message that asked, and to the group otherwise. */
class AnswerPacer
{
public:
    using Clock = std::chrono::steady_clock;

    static constexpr auto groupInterval = std::chrono::seconds (1);

    /** A received message whose answers are to be paced. */
    struct Arrival
    {
        unsigned interfaceIndex = 0; ///< the interface it came in on; 0 when unknown
        SocketAddress sender;        ///< where answers straight back go; its family is the group's
        Clock::time_point time;
        std::size_t messageSize = 0;
    };

    /** Starts the answers to a message. */
    void beginMessage (const Arrival& arrival);

    /** Where the current message's answer of this kind may go, if anywhere,
        when it asks for the destination: once per message and destination;
        straight to the sender within the sender's rate, and to an mDNS
        querier only when the answer (straightSize bytes in that form) fits
        in what is left of the message's size. An mDNS querier's answer that
        may not go straight goes to the group instead, paced as any other;
        a legacy querier hears nothing else. The destination returned counts
        as answered. */
    std::optional<AnswerDestination> admit (AnswerKind kind, AnswerDestination asked, std::size_t straightSize);

private:
    struct GroupAnswer
    {
        unsigned interfaceIndex = 0;
        bool ipv6 = false;
        AnswerKind kind = AnswerKind::service;
        Clock::time_point sent;
    };

    bool& answered (AnswerKind kind, AnswerDestination destination);
    bool mayGoStraight (AnswerDestination asked, std::size_t straightSize);
    bool admitToGroup (AnswerKind kind);
    bool groupMayHear (AnswerKind kind);

    // Links come and go; the table never holds more than this many.
    static constexpr std::size_t maxGroupAnswers = 64;
    static constexpr std::size_t destinations = 3;

    Arrival current;
    std::size_t unsentToSender = 0;
    std::array<bool, 2 * destinations> drawn {};
    std::vector<GroupAnswer> groupAnswers;
    DestinationRateLimit straightAnswers;
};
} // namespace cmachine
