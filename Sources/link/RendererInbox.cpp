#include "link/RendererInbox.h"

#include "link/OscDatagramReader.h"

#include <algorithm>

#if JUCE_WINDOWS
 #include <winsock2.h>
#else
 #include <sys/socket.h>
#endif

namespace cmachine
{

namespace
{
constexpr std::size_t reservedReports = 4096;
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

/** The next waiting datagram's size, or a negative number when none waits. */
long receiveWaiting (juce::DatagramSocket& socket, std::vector<std::uint8_t>& buffer)
{
   #if JUCE_WINDOWS
    return recv (static_cast<SOCKET> (socket.getRawSocketHandle()), reinterpret_cast<char*> (buffer.data()),
                 static_cast<int> (buffer.size()), 0);
   #else
    return recv (socket.getRawSocketHandle(), buffer.data(), buffer.size(), MSG_DONTWAIT);
   #endif
}
} // namespace

RendererInbox::RendererInbox (Consumer consumerToUse)
    : juce::Thread ("JUCE OSC server"),
      consumer (std::move (consumerToUse)),
      datagram (largestDatagram)
{
    reading.reserve (reportsPerBatch);
    arrived.reserve (reservedReports);
    handing.reserve (reservedReports);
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
        const auto size = receiveWaiting (*socket, datagram);
        const auto noneWaits = size < 0;

        if (! noneWaits)
            if (auto report = OscDatagramReader::read (datagram.data(), static_cast<std::size_t> (size)))
                reading.push_back (*report);

        if (! reading.empty() && (noneWaits || reading.size() >= reportsPerBatch))
        {
            {
                const std::lock_guard<std::mutex> guard (queueLock);
                const auto room = maxQueuedReports - std::min (arrived.size(), maxQueuedReports);
                const auto kept = std::min (room, reading.size());
                arrived.insert (arrived.end(), reading.begin(), reading.begin() + static_cast<std::ptrdiff_t> (kept));
            }

            reading.clear();
            triggerAsyncUpdate();
        }

        if (noneWaits)
            return;
    }
}

void RendererInbox::handleAsyncUpdate()
{
    {
        const std::lock_guard<std::mutex> guard (queueLock);
        std::swap (arrived, handing);
    }

    for (const auto& report : handing)
        consumer (report);

    handing.clear();
}

} // namespace cmachine
