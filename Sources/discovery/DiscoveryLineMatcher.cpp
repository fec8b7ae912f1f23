#include "discovery/DiscoveryLineMatcher.h"

#include <cstdint>
#include <limits>
#include <vector>

namespace cmachine
{
namespace
{
bool isDigit (char c) { return c >= '0' && c <= '9'; }

/** '.' in an ECMAScript pattern matches everything but these. */
bool isLineTerminator (char c) { return c == '\n' || c == '\r'; }

/** A run of digits and dots at the start of a line, ended by a ':'. */
struct DottedRun
{
    std::string_view text;
    int digitRuns = 0;
    std::size_t digits = 0;
};

/** The run of [0-9.] that starts the line, if it is followed by ':' and can be
    read as digit groups each followed by at most one dot, starting with a
    digit; that is what "(?:[0-9]+\.?)" repeated matches. */
std::optional<DottedRun> dottedRunBeforeColon (std::string_view line)
{
    if (line.empty() || ! isDigit (line[0]))
        return std::nullopt;

    DottedRun run;
    std::size_t end = 0;
    bool previousWasDot = true;

    for (; end < line.size() && (isDigit (line[end]) || line[end] == '.'); ++end)
    {
        if (line[end] == '.')
        {
            if (previousWasDot)
                return std::nullopt;

            previousWasDot = true;
            continue;
        }

        if (previousWasDot)
            ++run.digitRuns;

        ++run.digits;
        previousWasDot = false;
    }

    if (end >= line.size() || line[end] != ':')
        return std::nullopt;

    run.text = line.substr (0, end);
    return run;
}

std::size_t digitsAt (std::string_view line, std::size_t position)
{
    auto end = position;

    while (end < line.size() && isDigit (line[end]))
        ++end;

    return end - position;
}

/** The decimal number that is all of text, if it fits 32 bits. */
std::optional<std::uint32_t> wholeNumber (std::string_view text)
{
    if (text.empty() || digitsAt (text, 0) != text.size())
        return std::nullopt;

    std::uint64_t value = 0;

    for (const auto digit : text)
    {
        value = value * 10 + static_cast<std::uint64_t> (digit - '0');

        if (value > std::numeric_limits<std::uint32_t>::max())
            return std::nullopt;
    }

    return static_cast<std::uint32_t> (value);
}

/** The TTL that ends an SRV line, from what follows its port's digits. */
std::optional<std::uint32_t> ttlAfterPort (std::string_view rest)
{
    static constexpr std::string_view ttlMarker = " ttl ";
    return rest.substr (0, ttlMarker.size()) == ttlMarker ? wholeNumber (rest.substr (ttlMarker.size())) : std::nullopt;
}

std::string_view untilLineEnd (std::string_view text)
{
    std::size_t end = 0;

    while (end < text.size() && ! isLineTerminator (text[end]))
        ++end;

    return text.substr (0, end);
}

std::optional<QuestionLine> questionOf (std::string_view line)
{
    static constexpr std::string_view marker = " : question PTR ";
    const auto run = dottedRunBeforeColon (line);

    // Four digit groups need at least four digits and at most four runs.
    if (! run || run->digitRuns > 4 || run->digits < 4)
        return std::nullopt;

    const auto portStart = run->text.size() + 1;
    const auto portDigits = digitsAt (line, portStart);

    if (portDigits == 0 || line.substr (portStart + portDigits, marker.size()) != marker)
        return std::nullopt;

    return QuestionLine { std::string (run->text), std::string (untilLineEnd (line.substr (portStart + portDigits + marker.size()))) };
}

/** The greedy groups of "(.*)\.(.*)\.(.*)\..*\. SRV .* port ([0-9]+)" on text
    that holds no line terminator: the last " port " that a digit follows, the
    last ". SRV " that ends before it, and the three last dots ahead of that. */
std::optional<AnswerLine> srvGroups (std::string_view text)
{
    static constexpr std::string_view portMarker = " port ";
    static constexpr std::string_view srvMarker = ". SRV ";

    auto port = text.rfind (portMarker);

    while (port != std::string_view::npos && ! (port + portMarker.size() < text.size() && isDigit (text[port + portMarker.size()])))
        port = port == 0 ? std::string_view::npos : text.rfind (portMarker, port - 1);

    if (port == std::string_view::npos || port < srvMarker.size())
        return std::nullopt;

    const auto srv = text.rfind (srvMarker, port - srvMarker.size());

    if (srv == std::string_view::npos)
        return std::nullopt;

    std::size_t dots[3] {};
    auto searchEnd = srv;

    for (auto& dot : dots)
    {
        if (searchEnd == 0)
            return std::nullopt;

        dot = text.rfind ('.', searchEnd - 1);

        if (dot == std::string_view::npos)
            return std::nullopt;

        searchEnd = dot;
    }

    const auto digitsStart = port + portMarker.size();
    const auto digits = text.substr (digitsStart, digitsAt (text, digitsStart));
    // Wider than int on every platform (long is 32 bits on Windows), so that
    // the check below sees a value beyond int before it can overflow.
    std::int64_t value = 0;

    for (const auto digit : digits)
    {
        value = value * 10 + (digit - '0');

        if (value > std::numeric_limits<int>::max())
            return std::nullopt;
    }

    const auto targetStart = srv + srvMarker.size();

    AnswerLine answer;
    answer.instance = std::string (text.substr (0, dots[2]));
    answer.port = static_cast<int> (value);
    answer.target = std::string (text.substr (targetStart, text.find (' ', targetStart) - targetStart));
    answer.ttl = ttlAfterPort (text.substr (digitsStart + digits.size()));
    return answer;
}

std::optional<AnswerLine> answerOf (std::string_view line)
{
    static constexpr std::string_view marker = " : additional ";
    const auto run = dottedRunBeforeColon (line);

    if (! run)
        return std::nullopt;

    const auto portStart = run->text.size() + 1;

    if (digitsAt (line, portStart) < 4 || line.substr (portStart + 4, marker.size()) != marker)
        return std::nullopt;

    auto answer = srvGroups (untilLineEnd (line.substr (portStart + 4 + marker.size())));

    if (answer)
        answer->address = std::string (run->text);

    return answer;
}

/** The line's fields between single spaces, without its line end; nothing
    when the line does not end in one. */
std::optional<std::vector<std::string_view>> fieldsOf (std::string_view line)
{
    if (line.empty() || line.back() != '\n')
        return std::nullopt;

    line.remove_suffix (1);
    std::vector<std::string_view> fields;

    for (;;)
    {
        const auto space = line.find (' ');
        fields.push_back (line.substr (0, space));

        if (space == std::string_view::npos)
            return fields;

        line.remove_prefix (space + 1);
    }
}

bool isSectionWord (std::string_view word) { return word == "answer" || word == "authority" || word == "additional"; }
} // namespace

std::optional<HostAddressLine> DiscoveryLineMatcher::matchHostAddress (std::string_view line)
{
    const auto fields = fieldsOf (line);

    if (! fields || fields->size() != 6 || (*fields)[1] != ":" || ! isSectionWord ((*fields)[2])
        || ((*fields)[4] != "A" && (*fields)[4] != "AAAA"))
        return std::nullopt;

    const auto endpoint = (*fields)[0];
    const auto portColon = endpoint.rfind (':');

    if (portColon == std::string_view::npos || portColon == 0 || (*fields)[3].empty() || (*fields)[5].empty())
        return std::nullopt;

    return HostAddressLine { std::string (endpoint.substr (0, portColon)), std::string ((*fields)[3]), std::string ((*fields)[5]) };
}

std::optional<TxtLine> DiscoveryLineMatcher::matchTxt (std::string_view line)
{
    const auto fields = fieldsOf (line);

    if (! fields || (fields->size() != 6 && fields->size() != 8) || (*fields)[1] != ":" || ! isSectionWord ((*fields)[2])
        || (*fields)[4] != "TXT" || (fields->size() == 8 && (*fields)[6] != "="))
        return std::nullopt;

    const auto endpoint = (*fields)[0];
    const auto portColon = endpoint.rfind (':');

    if (portColon == std::string_view::npos || portColon == 0 || (*fields)[3].empty() || (*fields)[5].empty())
        return std::nullopt;

    TxtLine txt { std::string (endpoint.substr (0, portColon)), std::string ((*fields)[3]), std::string ((*fields)[5]), std::nullopt };

    if (fields->size() == 8)
        txt.value = std::string ((*fields)[7]);

    return txt;
}

std::optional<QuestionLine> DiscoveryLineMatcher::matchQuestion (std::string_view line) { return questionOf (line); }

std::optional<AnswerLine> DiscoveryLineMatcher::matchAnswer (std::string_view line) { return answerOf (line); }
} // namespace cmachine
