#pragma once

#include <cstddef>
#include <cstdint>

namespace cmachine
{

/** What a DatagramInbox hands the datagrams it takes to, on the thread that
    delivers them. */
class DatagramReader
{
public:
    virtual ~DatagramReader() = default;

    /** One datagram from one of the inbox's sources. */
    virtual void read (const std::uint8_t* data, std::size_t size) = 0;

    /** At the end of a delivery that brought at least one. */
    virtual void handOver() = 0;
};

} // namespace cmachine
