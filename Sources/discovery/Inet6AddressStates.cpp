/*
 * Answers whether an IPv6 address of this machine is fit for use, from a snapshot of the kernel's
 * table: read() fetches the text, parse() turns its lines into entries, and isPreferred() searches
 * those, so later changes show only after another read().
 */
#include "discovery/Inet6AddressStates.h"

#include "discovery/HexDigit.h"

#include <fstream>
#include <sstream>
#include <string>

namespace cmachine
{
namespace
{
// Address flags of the kernel (IFA_F_*).
constexpr unsigned flagDadFailed = 0x08;
constexpr unsigned flagDeprecated = 0x20;
constexpr unsigned flagTentative = 0x40;

bool parseAddress (const std::string& text, std::array<std::uint8_t, 16>& address)
{
    if (text.size() != 32)
        return false;

    for (std::size_t i = 0; i < address.size(); ++i)
    {
        // Two digits make one byte: "fe" gives 15 * 16 + 14 = 254.
        const auto high = hexDigitValue (text[2 * i]);
        const auto low = hexDigitValue (text[2 * i + 1]);

        if (high < 0 || low < 0)
            return false;

        address[i] = static_cast<std::uint8_t> (high * 16 + low);
    }

    return true;
}
} // namespace

Inet6AddressStates Inet6AddressStates::parse (std::string_view table)
{
    Inet6AddressStates states;
    std::istringstream lines { std::string (table) };
    std::string line;

    while (std::getline (lines, line))
    {
        std::istringstream fields (line);
        std::string addressText;
        unsigned prefixLength = 0;
        unsigned scope = 0;
        Entry entry;

        // std::hex stays in force for all four numbers, so a prefix length of "40" reads as 64;
        // the name after the flags stays unread.
        fields >> addressText >> std::hex >> entry.interfaceIndex >> prefixLength >> scope >> entry.flags;

        // A malformed line is skipped and the rest still count.
        if (fields && parseAddress (addressText, entry.address))
            states.entries.push_back (entry);
    }

    return states;
}

Inet6AddressStates Inet6AddressStates::read()
{
    // If the file cannot be opened, the text stays empty and so does the result.
    std::ifstream file ("/proc/net/if_inet6");
    std::stringstream text;
    text << file.rdbuf();
    return parse (text.str());
}

bool Inet6AddressStates::isPreferred (unsigned interfaceIndex, const std::array<std::uint8_t, 16>& address) const
{
    // The first match decides: flags 80 pass, c0 contains the tentative bit 40 and fails.
    for (const auto& entry : entries)
        if (entry.interfaceIndex == interfaceIndex && entry.address == address)
            return (entry.flags & (flagDadFailed | flagDeprecated | flagTentative)) == 0;

    return false;
}
} // namespace cmachine
