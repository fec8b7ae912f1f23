#pragma once

#include <string>
#include <variant>
#include <vector>

namespace cmachine::standin
{
/** What the stand-in was asked to do on its command line. */
struct StandinOptions
{
    bool quiet = false;
    bool showHelp = false;
    std::vector<int> animatedObjects; ///< ascending, each once
    std::string instanceName;         ///< advertised service instance; empty: this machine's host name

    /** The options, or the text of the first problem found. */
    static std::variant<StandinOptions, std::string> parse (const std::vector<std::string>& arguments);

    static std::string usage (const std::string& programName);
};
} // namespace cmachine::standin
