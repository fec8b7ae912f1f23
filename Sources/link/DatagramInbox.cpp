/*
 * Lets relayed datagrams through to a reader while deliveries are open, and counts those whose
 * source is not accepted. One lock spans a whole delivery, which is how closing waits for it. The
 * other guards the sources alone, so they can change while a delivery runs.
 */
#include "link/DatagramInbox.h"

namespace cmachine
{

DatagramInbox::DatagramInbox (DatagramReader& readerToUse)
    : reader (readerToUse)
{
}

DatagramInbox::~DatagramInbox()
{
    close();
}

void DatagramInbox::openForDeliveries()
{
    const std::lock_guard<std::mutex> guard (deliveryLock);
    takesDeliveries = true;
}

void DatagramInbox::deliver (const RelayedDatagram* datagrams, std::size_t count)
{
    // Held for the whole delivery: close() waits for it, so that nothing read
    // before the link turned elsewhere is handed over after.
    const std::lock_guard<std::mutex> guard (deliveryLock);

    if (! takesDeliveries)
        return;

    std::size_t taken = 0;

    for (std::size_t index = 0; index < count; ++index)
    {
        if (isFromSource (datagrams[index].source))
        {
            reader.read (datagrams[index].data, datagrams[index].size);
            ++taken;
        }
    }

    // Three datagrams with one accepted give one read and one hand-over; a delivery of strangers
    // alone gives none.
    if (taken > 0)
        reader.handOver();
}

void DatagramInbox::close()
{
    // The mutex is not recursive: a reader must not call this from read() or handOver().
    const std::lock_guard<std::mutex> guard (deliveryLock);
    takesDeliveries = false;
}

void DatagramInbox::acceptFrom (const AcceptedSources& newSources)
{
    const std::lock_guard<std::mutex> guard (sourcesLock);
    sources = newSources;
}

bool DatagramInbox::isFromSource (std::uint32_t source)
{
    {
        // Taken for each datagram, so new sources already apply to the rest of a running delivery.
        const std::lock_guard<std::mutex> guard (sourcesLock);

        if (sources.accepts (source))
            return true;
    }

    ++datagramsFromStrangers;
    return false;
}

} // namespace cmachine
