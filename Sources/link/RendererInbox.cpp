#include "link/RendererInbox.h"

#include "link/OscDatagramReader.h"

#include <utility>

#if JUCE_WINDOWS
 #include <winsock2.h>
#else
 #include <netinet/in.h>
 #include <sys/socket.h>
#endif

namespace cmachine
{

namespace
{
constexpr std::size_t largestDatagram = 65535;
constexpr int waitSliceMs = 100;
// Beyond this many, what was read so far is handed over before reading on.
constexpr std::size_t reportsPerBatch = 1024;

void setUp (juce::DatagramSocket& socket)
{
    // The system grants what its limit for ordinary programs allows.
    const int size = RendererInbox::receiveBufferBytes;
   #if JUCE_WINDOWS
    const auto handle = static_cast<SOCKET> (socket.getRawSocketHandle());
    setsockopt (handle, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*> (&size), sizeof (size));
    u_long nonBlocking = 1;
    // MinGW's FIONBIO is unsigned; the function takes a signed command.
    ioctlsocket (handle, static_cast<long> (FIONBIO), &nonBlocking);
   #else
    setsockopt (socket.getRawSocketHandle(), SOL_SOCKET, SO_RCVBUF, &size, sizeof (size));
   #endif
}

/** The next waiting datagram's size, or a negative number when none waits;
    source takes its sender's IPv4 address (network byte order). */
long receiveWaiting (juce::DatagramSocket& socket, std::vector<std::uint8_t>& buffer, std::uint32_t& source)
{
    sockaddr_in sender {};
   #if JUCE_WINDOWS
    int senderLength = sizeof (sender);
    const long size = recvfrom (static_cast<SOCKET> (socket.getRawSocketHandle()), reinterpret_cast<char*> (buffer.data()),
                                static_cast<int> (buffer.size()), 0, reinterpret_cast<sockaddr*> (&sender), &senderLength);
   #else
    socklen_t senderLength = sizeof (sender);
    const long size = recvfrom (socket.getRawSocketHandle(), buffer.data(), buffer.size(), MSG_DONTWAIT,
                                reinterpret_cast<sockaddr*> (&sender), &senderLength);
   #endif
    source = sender.sin_family == AF_INET ? sender.sin_addr.s_addr : 0;
    return size;
}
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

    setUp (*newSocket);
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
        const auto size = receiveWaiting (*socket, datagram, source);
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
