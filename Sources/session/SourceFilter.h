#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace cmachine
{
/** The IPv4 addresses a process takes the renderer's reports from, and
    whether any loopback address counts too (its renderer runs on this
    computer). Each process has its own, as each may be linked to another
    renderer: the process that holds the report port relays a datagram only
    to the processes whose filter accepts its source.

    A fixed table that copies without allocating; addresses in network byte
    order. */
class SourceFilter
{
public:
    static constexpr std::size_t maxAddresses = 32;

    /** Nothing is accepted. */
    SourceFilter() = default;

    /** Adds one address; those beyond the table's size, and repeats, are left out. */
    void add (std::uint32_t address) noexcept;

    /** From now on every loopback address is accepted as well. */
    void acceptLoopback() noexcept { anyLoopback = true; }

    bool accepts (std::uint32_t source) const noexcept;

    bool acceptsLoopback() const noexcept { return anyLoopback; }
    std::size_t size() const noexcept { return count; }
    std::uint32_t at (std::size_t index) const noexcept { return addresses[index]; }

    /** 127.0.0.0/8, whatever the byte order: its first byte comes first. */
    static bool isLoopback (std::uint32_t networkOrder) noexcept;

    bool operator== (const SourceFilter& other) const noexcept;
    bool operator!= (const SourceFilter& other) const noexcept { return ! (*this == other); }

private:
    std::array<std::uint32_t, maxAddresses> addresses {};
    std::size_t count = 0;
    bool anyLoopback = false;
};
} // namespace cmachine
