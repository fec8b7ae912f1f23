#include "link/RendererInbox.h"

#include "link/OscDatagramReader.h"
#include "link/UdpReceiving.h"

#include <utility>

namespace cmachine
{

namespace
{
constexpr std::size_t largestDatagram = 65535;
constexpr int waitSliceMs = 100;
// Beyond this many, what was read so far is handed over before reading on.
constexpr std::size_t reportsPerBatch = 1024;
} // namespace

RendererInbox::RendererInbox (Consumer consumerToUse)
    : juce::Thread ("JUCE OSC server"),
      consumer (std::move (consumerToUse)),
      datagram (largestDatagram)
{
    reading.reserve (reportsPerBatch);
}

RendererInbox::~RendererInbox()
{
    close();
    cancelPendingUpdate();
}

bool RendererInbox::open (int port)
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

void RendererInbox::close()
{
    if (socket == nullptr)
        return;

    signalThreadShouldExit();
    // Closing the socket ends the thread's wait for a datagram.
    socket->shutdown();
    stopThread (-1);
    socket.reset();
}

void RendererInbox::run()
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

void RendererInbox::readWaitingDatagrams()
{
    for (;;)
    {
        std::uint32_t source = 0;
        const auto size = UdpReceiving::receiveWaiting (*socket, datagram, source);
        const auto noneWaits = size < 0;

        if (! noneWaits && isFromRenderer (source))
            if (auto report = OscDatagramReader::read (datagram.data(), static_cast<std::size_t> (size)))
                reading.push_back (*report);

        if (! reading.empty() && (noneWaits || reading.size() >= reportsPerBatch))
        {
            auto kept = false;

            {
                const std::lock_guard<std::mutex> guard (tableLock);

                for (const auto& report : reading)
                    kept = arrived.store (report) || kept;
            }

            reading.clear();

            if (kept)
                triggerAsyncUpdate();
        }

        if (noneWaits)
            return;
    }
}

void RendererInbox::acceptReportsFrom (const RendererSources& newSources)
{
    const std::lock_guard<std::mutex> guard (sourcesLock);
    sources = newSources;
}

bool RendererInbox::isFromRenderer (std::uint32_t source)
{
    {
        const std::lock_guard<std::mutex> guard (sourcesLock);

        if (sources.accepts (source))
            return true;
    }

    ++datagramsFromStrangers;
    return false;
}

void RendererInbox::handleAsyncUpdate()
{
    {
        const std::lock_guard<std::mutex> guard (tableLock);
        std::swap (arrived, handing);
    }

    handing.takeAll (consumer);
}

} // namespace cmachine
