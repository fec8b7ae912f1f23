#pragma once

#include "discovery/MdnsMessages.h"

#include <array>
#include <chrono>
#include <cstddef>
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
    repeats its question, and on each link at most one answer of each kind to
    the group per second (RFC 6762, section 6). */
class AnswerPacer
{
public:
    using Clock = std::chrono::steady_clock;

    static constexpr auto groupInterval = std::chrono::seconds (1);

    /** Starts the answers to a message that arrived at the given time on the
        interface with interfaceIndex (0 when unknown). */
    void beginMessage (unsigned interfaceIndex, Clock::time_point arrival);

    /** Whether an answer may go out for the current message; a yes counts it as sent. */
    bool admit (AnswerKind kind, AnswerDestination destination);

private:
    struct GroupAnswer
    {
        unsigned interfaceIndex = 0;
        AnswerKind kind = AnswerKind::service;
        Clock::time_point sent;
    };

    bool groupMayHear (AnswerKind kind);

    // Links come and go; the table never holds more than this many.
    static constexpr std::size_t maxGroupAnswers = 64;
    static constexpr std::size_t destinations = 3;

    unsigned arrivalInterface = 0;
    Clock::time_point arrivalTime;
    std::array<bool, 2 * destinations> drawn {};
    std::vector<GroupAnswer> groupAnswers;
};
} // namespace cmachine
