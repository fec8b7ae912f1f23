#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace cmachine
{
/** Which question lines one received message writes.

    A message may ask hundreds of questions, each for a name its sender
    chose, and every line costs every reader of the engine's lines. So a
    message writes one line per distinct question (type and name), and
    beyond the questions the responder answers, at most maxOtherLines lines:
    the work a message causes stays bounded whatever it holds, and a question
    for the advertised type is never crowded out. Used for one message only. */
class QuestionLines
{
public:
    static constexpr std::size_t maxOtherLines = 8;

    /** Whether the line for this question is to be written; a line allowed
        counts as written. answerable: the responder answers this name. */
    bool admit (std::uint16_t type, const std::string& name, bool answerable);

private:
    std::vector<std::pair<std::uint16_t, std::string>> written;
    std::size_t others = 0;
};
} // namespace cmachine
