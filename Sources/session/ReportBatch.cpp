#include "session/ReportBatch.h"

namespace cmachine
{
ReportBatch::ReportBatch()
{
    bytes.reserve (capacityBytes);
    datagrams.reserve (capacityDatagrams);
}

bool ReportBatch::add (const RelayedDatagram& datagram)
{
    // The copies never move: the bytes stay within what was reserved.
    if (datagrams.size() >= capacityDatagrams || bytes.size() + datagram.size > capacityBytes)
        return false;

    const auto start = bytes.size();
    bytes.insert (bytes.end(), datagram.data, datagram.data + datagram.size);
    datagrams.push_back ({ bytes.data() + start, datagram.size, datagram.source });
    return true;
}

void ReportBatch::clear() noexcept
{
    bytes.clear();
    datagrams.clear();
}
} // namespace cmachine
