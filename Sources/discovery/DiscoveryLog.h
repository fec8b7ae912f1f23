#pragma once

#include "discovery/LineGate.h"

#include <memory>
#include <string>

namespace cmachine
{
/** The process-wide destination of the engine's lines.

    Until a gate is installed, lines go to standard output. Installing a gate
    replaces the previous one; the last installed gate receives all lines. */
class DiscoveryLog
{
public:
    /** Hands one complete line (newline included) to the installed gate. */
    static void emitLogLine (const std::string& line);

    static void install (std::shared_ptr<LineGate> gate);

    /** When gate is the installed one, lines are dropped from now on (they do
        not go back to standard output). A gate installed later stays. */
    static void uninstall (const LineGate& gate);
};
} // namespace cmachine
