#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

namespace cmachine
{
/** The duplicate-address-detection state of this machine's IPv6 addresses,
    read from the kernel's address table (/proc/net/if_inet6 on Linux). */
class Inet6AddressStates
{
public:
    /** Parses the table's text: per line the address in 32 hex digits, the
        interface index, prefix length, scope and flags in hex, and the name. */
    static Inet6AddressStates parse (std::string_view table);

    /** Reads this network namespace's table; empty when there is none. */
    static Inet6AddressStates read();

    /** An address is preferred unless it is tentative, deprecated or failed
        duplicate detection; an address missing from the table is not. */
    bool isPreferred (unsigned interfaceIndex, const std::array<std::uint8_t, 16>& address) const;

private:
    struct Entry
    {
        std::array<std::uint8_t, 16> address {};
        unsigned interfaceIndex = 0;
        unsigned flags = 0;
    };

    std::vector<Entry> entries;
};
} // namespace cmachine
