#include "link/DatagramInbox.h"

#include "link/UdpReceiving.h"

#include <utility>

namespace cmachine
{

namespace
{
constexpr std::size_t largestDatagram = 65535;
constexpr int waitSliceMs = 100;
} // namespace

DatagramInbox::DatagramInbox (const juce::String& name, int receiveBufferBytesToUse)
    : juce::Thread (name),
      receiveBufferBytes (receiveBufferBytesToUse),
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
    startThread();
    return true;
}

void DatagramInbox::close()
{
    if (socket == nullptr)
        return;

    signalThreadShouldExit();
    // Closing the socket ends the thread's wait for a datagram.
    socket->shutdown();
    stopThread (-1);
    socket.reset();
}

void DatagramInbox::acceptFrom (const AcceptedSources& newSources)
{
    const std::lock_guard<std::mutex> guard (sourcesLock);
    sources = newSources;
}

void DatagramInbox::run()
{
    while (! threadShouldExit())
    {
        const auto ready = socket->waitUntilReady (true, waitSliceMs);

        if (ready < 0 || threadShouldExit())
            return;

        if (ready > 0)
            readWaitingDatagrams();
    }
}

void DatagramInbox::readWaitingDatagrams()
{
    std::size_t readSinceHandOver = 0;

    for (;;)
    {
        std::uint32_t source = 0;
        const auto size = UdpReceiving::receiveWaiting (*socket, datagram, source);
        const auto noneWaits = size < 0;

        if (! noneWaits && isFromSource (source))
        {
            read (datagram.data(), static_cast<std::size_t> (size));
            ++readSinceHandOver;
        }

        if (readSinceHandOver > 0 && (noneWaits || readSinceHandOver >= batchSize))
        {
            handOver();
            readSinceHandOver = 0;
        }

        if (noneWaits)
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
