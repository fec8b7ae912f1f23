// The discovery handler reads what the engine heard from engine lines, which
// carry names chosen by whoever sent the packet. Its matcher replaces an
// ECMAScript regular-expression search and must give exactly the same
// results; this fuzzer compares the two on arbitrary lines. The regular
// expression engine backtracks: its time grows exponentially with the digits
// of a run of digits and dots, which the address group splits every possible
// way, and steeply with the line's length. So lines are kept short (-max_len),
// and a line with a longer such run is only given to the matcher, under the
// sanitizers.

#include "discovery/DiscoveryLineMatcher.h"

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <regex>
#include <string>

using namespace cmachine;

namespace
{
void expect (bool condition, const char* what, const std::string& line)
{
    if (! condition)
    {
        std::fprintf (stderr, "discovery line matcher: %s for line \"%s\"\n", what, line.c_str());
        std::abort();
    }
}

constexpr std::size_t mostDigitsInARunForRegex = 12;

bool regexCanSearch (const std::string& line)
{
    std::size_t digits = 0;

    for (const auto character : line)
    {
        const auto isDigit = character >= '0' && character <= '9';
        digits = isDigit ? digits + 1 : (character == '.' ? digits : 0);

        if (digits > mostDigitsInARunForRegex)
            return false;
    }

    return true;
}

/** The port as the regular expression's digits give it, or -1 past int's range. */
long portOf (const std::string& digits)
{
    long value = 0;

    for (const auto digit : digits)
    {
        value = value * 10 + (digit - '0');

        if (value > INT_MAX)
            return -1;
    }

    return value;
}

void compareQuestions (const std::string& line)
{
    static const std::regex pattern ("^((?:[0-9]+\\.?){4}):[0-9]+ : question PTR (.*)", std::regex::ECMAScript);
    std::smatch groups;
    const auto expected = std::regex_search (line, groups, pattern);
    const auto question = DiscoveryLineMatcher::matchQuestion (line);

    expect (question.has_value() == expected, "a question was found by one search only", line);

    if (expected)
        expect (question->address == groups[1].str() && question->name == groups[2].str(), "the question differs", line);
}

void compareAnswers (const std::string& line)
{
    static const std::regex pattern ("^((?:[0-9]+\\.?)+):[0-9]{4} : additional (.*)\\.(.*)\\.(.*)\\..*\\. SRV .* port ([0-9]+)",
                                     std::regex::ECMAScript);
    std::smatch groups;
    const auto found = std::regex_search (line, groups, pattern);
    // A port beyond int's range is no renderer at all.
    const auto port = found ? portOf (groups[5].str()) : -1;
    const auto answer = DiscoveryLineMatcher::matchAnswer (line);

    expect (answer.has_value() == (port >= 0), "an answer was found by one search only", line);

    if (answer)
        expect (answer->address == groups[1].str() && answer->instance == groups[2].str() && answer->port == port,
                "the answer differs", line);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const std::string line (reinterpret_cast<const char*> (data), size);

    // Address lines have no regular expression to agree with; they only must not fail.
    DiscoveryLineMatcher::matchHostAddress (line);

    if (! regexCanSearch (line))
    {
        DiscoveryLineMatcher::matchQuestion (line);
        DiscoveryLineMatcher::matchAnswer (line);
        return 0;
    }

    compareQuestions (line);
    compareAnswers (line);
    return 0;
}
