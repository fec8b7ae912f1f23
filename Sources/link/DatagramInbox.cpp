#include "link/DatagramInbox.h"

#include "link/UdpReceiving.h"

#include <utility>

namespace cmachine
{

namespace
{
constexpr std::size_t largestDatagram = 65535;
} // namespace

DatagramInbox::DatagramInbox (const juce::String& name, int receiveBufferBytesToUse, DatagramReader& readerToUse)
    : juce::Thread (name),
      receiveBufferBytes (receiveBufferBytesToUse),
      reader (readerToUse),
      datagram (largestDatagram)
{
}

DatagramInbox::~DatagramInbox()
{
    close();
}

bool DatagramInbox::open (int port)
{
    close();
    auto newSocket = std::make_unique<juce::DatagramSocket> (false);

    if (! newSocket->bindToPort (port))
        return false;

    UdpReceiving::prepare (*newSocket, receiveBufferBytes);
    socket = std::move (newSocket);
    wait.reset();
    startThread();
    return true;
}

void DatagramInbox::openForDeliveries()
{
    close();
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

    if (taken > 0)
        reader.handOver();
}

void DatagramInbox::close()
{
    {
        const std::lock_guard<std::mutex> guard (deliveryLock);
        takesDeliveries = false;
    }

    if (socket == nullptr)
        return;

    // The thread ends before the socket closes, so that it never waits for
    // or reads a descriptor that the system may already have given to another.
    signalThreadShouldExit();
    wait.wake();
    stopThread (-1);
    socket->shutdown();
    socket.reset();
}

void DatagramInbox::acceptFrom (const AcceptedSources& newSources)
{
    const std::lock_guard<std::mutex> guard (sourcesLock);
    sources = newSources;
}

void DatagramInbox::run()
{
    // The thread sleeps until a datagram arrives or close() wakes it: a quiet
    // link costs no wake-ups.
    while (! threadShouldExit())
    {
        const auto outcome = wait.untilReadable (socket->getRawSocketHandle());

        if (outcome == WakeableWait::Outcome::failed || threadShouldExit())
            return;

        if (outcome == WakeableWait::Outcome::readable)
            readWaitingDatagrams();
    }
}

void DatagramInbox::readWaitingDatagrams()
{
    std::size_t readSinceHandOver = 0;

    for (;;)
    {
        // A sender that keeps the socket full would otherwise keep the thread
        // here, and close() waiting for it, for as long as it sends.
        std::uint32_t source = 0;
        const auto size = threadShouldExit() ? -1 : UdpReceiving::receiveWaiting (*socket, datagram, source);
        const auto finished = size < 0; // none waits, or the thread is to stop

        if (! finished && isFromSource (source))
        {
            reader.read (datagram.data(), static_cast<std::size_t> (size));
            ++readSinceHandOver;
        }

        if (readSinceHandOver > 0 && (finished || readSinceHandOver >= batchSize))
        {
            reader.handOver();
            readSinceHandOver = 0;
        }

        if (finished)
            return;
    }
}

bool DatagramInbox::isFromSource (std::uint32_t source)
{
    {
        const std::lock_guard<std::mutex> guard (sourcesLock);

        if (sources.accepts (source))
            return true;
    }

    ++datagramsFromStrangers;
    return false;
}

} // namespace cmachine
