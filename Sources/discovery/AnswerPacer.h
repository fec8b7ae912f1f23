#pragma once

#include "discovery/MdnsMessages.h"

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
    repeats its question; on each link at most one answer of each kind to the
    group per second (RFC 6762, section 6); and the answers that go straight
    to the address a message came from, which its sender chose, together no
    larger than the message. */
class AnswerPacer
{
public:
    using Clock = std::chrono::steady_clock;

    static constexpr auto groupInterval = std::chrono::seconds (1);

    /** Starts the answers to a message of messageSize bytes that arrived at
        the given time on the interface with interfaceIndex (0 when unknown). */
    void beginMessage (unsigned interfaceIndex, Clock::time_point arrival, std::size_t messageSize);

    /** Where the current message's answer of this kind may go, if anywhere,
        when it asks for the destination: once per message, and straight to
        the sender only when the answer (straightSize bytes in that form)
        fits in what is left of the message's size. An mDNS querier's answer
        that does not fit goes to the group instead, paced as any other. The
        destination returned counts as answered. */
    std::optional<AnswerDestination> admit (AnswerKind kind, AnswerDestination asked, std::size_t straightSize);

private:
    struct GroupAnswer
    {
        unsigned interfaceIndex = 0;
        AnswerKind kind = AnswerKind::service;
        Clock::time_point sent;
    };

    bool& answered (AnswerKind kind, AnswerDestination destination);
    bool admitToGroup (AnswerKind kind);
    bool groupMayHear (AnswerKind kind);

    // Links come and go; the table never holds more than this many.
    static constexpr std::size_t maxGroupAnswers = 64;
    static constexpr std::size_t destinations = 3;

    unsigned arrivalInterface = 0;
    Clock::time_point arrivalTime;
    std::size_t unsentToSender = 0;
    std::array<bool, 2 * destinations> drawn {};
    std::vector<GroupAnswer> groupAnswers;
};
} // namespace cmachine
