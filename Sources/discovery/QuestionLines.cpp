/*
 * Decides which questions of a message get a line; repeats are caught first, so they use up none
 * of the places for unanswerable questions.
 */
#include "discovery/QuestionLines.h"

#include <algorithm>

namespace cmachine
{
bool QuestionLines::admit (std::uint16_t type, const std::string& name, bool answerable)
{
    const auto line = std::make_pair (type, name);

    if (std::find (written.begin(), written.end(), line) != written.end())
        return false;

    if (! answerable)
    {
        // A refused question is not remembered.
        if (others >= maxOtherLines)
            return false;

        ++others;
    }

    written.push_back (line);
    return true;
}
} // namespace cmachine
