/*
 * Routes output by mode: normal mode writes lines straight out, while quiet mode keeps the last
 * table and recent events and redraws both together.
 */
#include "Console.h"

namespace cmachine::standin
{
namespace
{
// Cursor to the top left, then clear the screen: the table is redrawn whole.
constexpr const char* redrawFromTop = "\x1b[H\x1b[2J";
} // namespace

Console::Console (std::FILE* outputToUse, bool quietMode, bool outputIsTerminal)
    : output (outputToUse), quiet (quietMode), isTerminal (outputIsTerminal)
{
}

void Console::message (const std::string& line)
{
    if (! quiet)
        write (line + "\n");
}

void Console::event (const std::string& line)
{
    if (! quiet)
    {
        write (line + "\n");
        return;
    }

    // Beyond eventsUnderTable the oldest event is dropped, so a seventh pushes out the first. The
    // remembered table is then redrawn to show the event without waiting for new values.
    recentEvents.push_back (line);

    if (recentEvents.size() > eventsUnderTable)
        recentEvents.pop_front();

    showTable (lastTable);
}

void Console::notice (const std::string& line) { write (line + "\n"); }

void Console::showTable (const std::string& table)
{
    if (! quiet)
        return;

    lastTable = table;
    // Without a terminal, a newline separates successive copies.
    std::string text = isTerminal ? redrawFromTop : "\n";
    text += table + "\n";

    for (const auto& line : recentEvents)
        text += line + "\n";

    write (text);
}

void Console::write (const std::string& text)
{
    std::fwrite (text.data(), 1, text.size(), output);
    std::fflush (output);
}
} // namespace cmachine::standin
