#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace cmachine
{
/** A question line: the IPv4 querier and the name it asked for. */
struct QuestionLine
{
    std::string address;
    std::string name;
};

/** An SRV record printed from the additional section of an IPv4 reply. */
struct AnswerLine
{
    std::string address;
    std::string instance;
    int port = 0;
    std::string target; ///< the SRV target: the text after " SRV " up to the next space
    /** The record's TTL in seconds, from " ttl N" right after the port, the
        end of the line as the engine prints it; none in a line without it. */
    std::optional<std::uint32_t> ttl;
};

/** An A or AAAA record printed from any section of a reply. */
struct HostAddressLine
{
    std::string sender;  ///< the replying host, without its port
    std::string owner;   ///< the record's name, as printed
    std::string address; ///< the address it gives, as printed
};

/** A TXT attribute printed from any section of a reply. */
struct TxtLine
{
    std::string sender;               ///< the replying host, without its port
    std::string owner;                ///< the record's name, as printed
    std::string key;                  ///< as printed (escaped)
    std::optional<std::string> value; ///< as printed (escaped); none for a string without "="
};

/** Recognises the two kinds of engine line the discovery handler acts on.

    The results are exactly those of an ECMAScript regular-expression search
    with these patterns (group 2 of the first, groups 1, 2 and 5 of the second):

        ^((?:[0-9]+\.?){4}):[0-9]+ : question PTR (.*)
        ^((?:[0-9]+\.?)+):[0-9]{4} : additional (.*)\.(.*)\.(.*)\..*\. SRV .* port ([0-9]+)

    but found by direct scanning. Both are anchored at the start of the line,
    where the engine writes the sender's endpoint: the rest of a line carries
    names chosen by whoever sent the packet, and neither a name nor a text can
    place a match there. Scanning from the start alone also keeps the work
    linear in the line's length; a backtracking search over a long run of
    digits or dots takes exponential time and deep recursion, and a search
    restarted at every position quadratic time.

    The engine writes received names and texts escaped (escapeText), so no
    space or line end in a line comes from the network: the fields of an
    address line are told apart by its spaces alone. */
class DiscoveryLineMatcher
{
public:
    static std::optional<QuestionLine> matchQuestion (std::string_view line);
    static std::optional<AnswerLine> matchAnswer (std::string_view line);

    /** A whole line "<sender>:<port> : <section> <owner> A|AAAA <address>"
        with the line end, as the engine prints an address record. */
    static std::optional<HostAddressLine> matchHostAddress (std::string_view line);

    /** A whole line "<sender>:<port> : <section> <owner> TXT <key>[ = <value>]"
        with the line end, as the engine prints a TXT attribute. */
    static std::optional<TxtLine> matchTxt (std::string_view line);
};
} // namespace cmachine
