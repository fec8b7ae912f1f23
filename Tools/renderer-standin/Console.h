#pragma once

#include <cstdio>
#include <deque>
#include <string>

namespace cmachine::standin
{
/** Where the stand-in's output goes, line by line.

    Normally every message and event becomes a line of its own. In quiet
    mode messages are left out and the table of objects is drawn instead,
    with the latest events beneath it: in place on a terminal, one copy after
    the other when the output goes to a file or a pipe. Lines are flushed at
    once, so that a reader at the other end of a pipe sees them as they come. */
class Console
{
public:
    Console (std::FILE* output, bool quiet, bool isTerminal);

    /** A received message; left out in quiet mode. */
    void message (const std::string& line);

    /** Something that happened, such as a plug-in host starting to talk. */
    void event (const std::string& line);

    /** Shown in both modes: the start and the goodbye. */
    void notice (const std::string& line);

    /** Quiet mode: replaces the table shown; nothing otherwise. */
    void showTable (const std::string& table);

    bool isQuiet() const { return quiet; }

    static constexpr std::size_t eventsUnderTable = 6;

private:
    void write (const std::string& text);

    std::FILE* output;
    bool quiet;
    bool isTerminal;
    std::string lastTable;
    std::deque<std::string> recentEvents;
};
} // namespace cmachine::standin
