/*
 * Drives a Console that writes into a temporary file and compares the exact bytes. When not quiet,
 * notices, messages and events come out as lines and tables are left out. When quiet, messages are
 * left out, and a new table or event redraws the latest table with the recent events below it.
 */
#include "Console.h"

#include <gtest/gtest.h>

#include <memory>

namespace cmachine::standin
{
namespace
{
/** A console writing into a temporary file, and what it wrote. */
class Written
{
public:
    Written (bool quiet, bool isTerminal) : file (std::tmpfile(), &std::fclose), console (file.get(), quiet, isTerminal) {}

    std::string text()
    {
        std::string result;
        // Rewinding writes out what is still buffered and allows the stream to change from writing
        // to reading.
        std::rewind (file.get());

        for (int character = std::fgetc (file.get()); character != EOF; character = std::fgetc (file.get()))
            result += static_cast<char> (character);

        return result;
    }

    // Declared before console, which is given its raw pointer, so the file is opened first and
    // closed last.
    std::unique_ptr<std::FILE, int (*) (std::FILE*)> file;
    Console console;
};

TEST (Console, NormallyWritesEveryLine)
{
    Written written (false, true);
    written.console.notice ("start");
    written.console.message ("a message");
    written.console.event ("an event");
    written.console.showTable ("a table");

    EXPECT_EQ (written.text(), "start\na message\nan event\n");
}

TEST (Console, QuietLeavesMessagesOutAndShowsEventsUnderTheTable)
{
    Written written (true, false);
    written.console.notice ("start");
    written.console.message ("a message");
    written.console.showTable ("table 1\n");
    written.console.event ("an event");

    EXPECT_EQ (written.text(), "start\n\ntable 1\n\n\ntable 1\n\nan event\n");
}

TEST (Console, QuietKeepsOnlyTheLatestEvents)
{
    Written written (true, false);

    for (int number = 1; number <= 8; ++number)
        written.console.event ("event " + std::to_string (number));

    const auto text = written.text();
    // No table was shown, so the last empty line stands directly before the final list, which
    // holds six of the eight events.
    const auto lastTable = text.substr (text.rfind ("\n\n") + 2);
    EXPECT_EQ (lastTable, "event 3\nevent 4\nevent 5\nevent 6\nevent 7\nevent 8\n");
}

TEST (Console, QuietOnATerminalRedrawsInPlace)
{
    Written written (true, true);
    written.console.showTable ("table\n");

    EXPECT_EQ (written.text(), "\x1b[H\x1b[2Jtable\n\n");
}
} // namespace
} // namespace cmachine::standin
