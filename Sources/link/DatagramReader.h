#pragma once

#include <cstddef>
#include <cstdint>

namespace cmachine
{

/** What a DatagramInbox hands the datagrams it reads to, on its thread. */
class DatagramReader
{
public:
    virtual ~DatagramReader() = default;

    /** One datagram from one of the inbox's sources. */
    virtual void read (const std::uint8_t* data, std::size_t size) = 0;

    /** After at most DatagramInbox::batchSize datagrams read, and once none
        waits after at least one. */
    virtual void handOver() = 0;
};

} // namespace cmachine
