#pragma once

#include "discovery/ByteView.h"

#include <cstddef>
#include <cstdint>
#include <functional>

namespace cmachine
{
/** One question of a received query, as the responder sees it. */
struct Question
{
    std::uint16_t queryId = 0;
    std::uint16_t type = 0;
    std::uint16_t questionClass = 0; ///< with the unicast-response bit
    std::size_t nameOffset = 0;
    std::size_t nameLength = 0;
};

/** Passes each class-IN question of a standard query to onQuestion, in order.

    A response, a message with another opcode or with a response code has
    no question to pass on. A question of another class ends the message, as
    does a question cut short. Returns the number of questions passed on. */
int readQuestions (ByteView message, const std::function<void (const Question&)>& onQuestion);
} // namespace cmachine
