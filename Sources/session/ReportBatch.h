#pragma once

#include "session/SessionMessage.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace cmachine
{
/** Copies of the renderer's datagrams that the report port's thread keeps
    for this process's own inbox until it hands them over together, without
    allocating after construction. */
class ReportBatch
{
public:
    static constexpr std::size_t capacityBytes = 256 * 1024;
    static constexpr std::size_t capacityDatagrams = 1024;

    ReportBatch();

    /** False when it does not fit: hand the batch over first. */
    bool add (const RelayedDatagram& datagram);

    bool isEmpty() const noexcept { return datagrams.empty(); }
    const RelayedDatagram* data() const noexcept { return datagrams.data(); }
    std::size_t size() const noexcept { return datagrams.size(); }
    void clear() noexcept;

private:
    std::vector<std::uint8_t> bytes;
    std::vector<RelayedDatagram> datagrams;
};
} // namespace cmachine
