/*
 * Passes messages from a producer to a sending thread through four batches. The producer fills one
 * without the lock and swaps or merges it into the waiting one under the lock; the thread swaps
 * that with its own and sends from it unlocked, so a slow socket does not hold up a hand-over. The
 * fourth is scratch room for merges. A target change travels as a revision number, which the
 * thread compares on each pass and again after sending, to tell whether leftovers still have a
 * destination.
 */
#include "transport/DatagramSender.h"

#include "discovery/SocketAddress.h"
#include "discovery/ThreadName.h"
#include "transport/TargetResolver.h"
#include "transport/UdpSendingSocket.h"

namespace cmachine
{

DatagramSender::DatagramSender (std::string name, SocketOpener opener, HostLookup::Starter startLookup)
    : threadName (std::move (name)),
      openSocket (std::move (opener)),
      resolver (std::make_unique<TargetResolver> (std::move (startLookup))),
      thread ([this] { run(); })
{
}

DatagramSender::~DatagramSender()
{
    {
        // Set under the lock, so that the thread cannot miss it between its last check and falling
        // asleep.
        const std::lock_guard<std::mutex> guard (lock);
        stopping = true;
    }

    wakeUp.notify_one();
    thread.join();
}

std::unique_ptr<SendingSocket> DatagramSender::openUdpSocket()
{
    return UdpSendingSocket::open();
}

//==============================================================================
void DatagramSender::setTarget (const std::string& host, std::uint16_t port, bool bundlingWanted)
{
    {
        const std::lock_guard<std::mutex> guard (lock);
        targetHost = host;
        targetPort = port;
        targetBundling = bundlingWanted;
        // The thread adopts the target when it sees this number differ from its own; of several
        // changes between two passes, only the last takes effect.
        ++targetRevision;
        // Until the thread has looked: what can be sent to at all.
        accepting = TargetResolver::parseIPv4 (host) || TargetResolver::isHostName (host);
        count (droppedCount, waiting.getCount());
        waiting.clear();
    }

    wakeUp.notify_one();
}

bool DatagramSender::post (ByteView message)
{
    // A message refused here is not counted as dropped; one that finds no room below is.
    if (! accepting.load (std::memory_order_relaxed))
        return false;

    if (filling.add (message))
        return true;

    count (droppedCount, 1);
    return false;
}

void DatagramSender::handOver()
{
    if (filling.isEmpty())
        return;

    {
        const std::lock_guard<std::mutex> guard (lock);

        if (waiting.isEmpty())
        {
            // The producer gets the empty batch back with its buffers, so nothing is copied or
            // allocated here.
            std::swap (waiting, filling);
        }
        else
        {
            // The thread has not taken the older tick's yet: the newer values win.
            const auto merged = spare.merge (waiting, 0, filling);
            // spare now holds the older messages, already merged; the next merge clears them.
            std::swap (spare, waiting);
            count (replacedCount, merged.replaced);
            count (droppedCount, merged.dropped);
        }
    }

    filling.clear();
    wakeUp.notify_one();
}

bool DatagramSender::waitUntilSent (std::chrono::milliseconds limit)
{
    std::unique_lock<std::mutex> guard (lock);
    // Messages posted but not handed over are not waited for. It also gives true once the sender
    // is stopping, and false if a name is still being looked up with messages waiting when the
    // limit ends.
    return idle.wait_for (guard, limit, [this] { return stopping || (waiting.isEmpty() && ! busy); });
}

DatagramSender::Resolution DatagramSender::getResolution() const noexcept
{
    return { resolvedAddress.load(), resolutionRevision.load(), targetNotFound.load() };
}

DatagramSender::Statistics DatagramSender::getStatistics() const noexcept
{
    return { sentCount.load(), failedCount.load(), replacedCount.load(), droppedCount.load() };
}

std::size_t DatagramSender::getWaitingBytes()
{
    const std::lock_guard<std::mutex> guard (lock);
    // The thread changes sending only under the lock, so its size can be read here. A batch on its
    // way counts in full until the whole call has ended.
    return waiting.getBytes() + sending.getBytes();
}

void DatagramSender::count (std::atomic<std::uint64_t>& counter, std::size_t amount) noexcept
{
    if (amount > 0)
        counter.fetch_add (amount, std::memory_order_relaxed);
}

//==============================================================================
void DatagramSender::run()
{
    nameCurrentThread (threadName.c_str());
    std::unique_lock<std::mutex> guard (lock);

    // The lock is held throughout, except while sending, waiting for the socket or sleeping. Each
    // pass reads the target and the batches anew, so a change made during those gaps is seen
    // before the thread sleeps again; a needless wake-up costs one pass.
    for (;;)
    {
        takeTarget();
        const auto now = TargetResolver::Clock::now();
        resolver->update (now);
        publishResolution();

        const auto state = resolver->getState();
        const auto ready = state == TargetResolver::State::ready && socket != nullptr;

        // Only an answer still to come is worth waiting for.
        if (! ready && state != TargetResolver::State::resolving)
            dropWaiting();

        if (ready && ! waiting.isEmpty())
        {
            if (! sendWaiting (guard))
            {
                // When stopping, what waits is still tried once if the target is ready, but a full
                // socket is not waited for. sendWaiting() has then counted the rest as dropped.
                if (stopping)
                    break;

                // The producer can hand over meanwhile. The socket stays valid without the lock,
                // as this thread alone replaces it.
                guard.unlock();
                socket->waitUntilWritable (writableWaitMs);
                guard.lock();
            }

            continue;
        }

        if (stopping)
            break;

        idle.notify_all();

        if (const auto next = resolver->nextUpdate (now))
            wakeUp.wait_until (guard, *next);
        else
            wakeUp.wait (guard);
    }

    idle.notify_all();
}

void DatagramSender::takeTarget()
{
    if (takenRevision == targetRevision)
        return;

    // Both revisions start at 0, so nothing is opened before the first setTarget(). Setting the
    // same target again still opens a new socket.
    takenRevision = targetRevision;
    bundling = targetBundling;
    resolver->setTarget (targetHost, targetPort);
    // Only this thread sends through the socket, and it sends nothing now.
    socket = targetHost.empty() ? nullptr : openSocket();
}

void DatagramSender::publishResolution()
{
    const auto state = resolver->getState();
    const auto address = state == TargetResolver::State::ready ? resolver->getAddress().ipv4Address() : 0u;

    if (address != resolvedAddress.load())
    {
        resolvedAddress = address;
        ++resolutionRevision;
    }

    // What is posted for a name not found goes nowhere: the tick hears of it.
    accepting = socket != nullptr && (state == TargetResolver::State::ready || state == TargetResolver::State::resolving);
    targetNotFound = state == TargetResolver::State::unresolvable;
}

void DatagramSender::dropWaiting()
{
    count (droppedCount, waiting.getCount());
    waiting.clear();
}

bool DatagramSender::sendWaiting (std::unique_lock<std::mutex>& guard)
{
    // sending was cleared at the end of the previous call, so waiting becomes empty and can take
    // new messages during the send.
    std::swap (waiting, sending);
    const auto destination = resolver->getAddress();
    // Noted before unlocking, to find out afterwards whether setTarget() was called during the
    // send.
    const auto revision = targetRevision;
    auto& out = *socket;
    busy = true;

    guard.unlock();
    const auto sentUpTo = sendAll (out, destination);
    guard.lock();

    busy = false;
    const auto allSent = sentUpTo == sending.getCount();

    if (! allSent)
    {
        // What could not go yet goes before what the ticks handed over since,
        // unless a newer message of its address replaces it, or it was meant
        // for a former target.
        if (revision == targetRevision && ! stopping)
        {
            // If 6 of 10 messages went, numbers 6 to 9 are left. When a newer message has the
            // address of number 8, waiting becomes 6, 7, 9 and then the newer ones, with one
            // counted as replaced.
            const auto merged = spare.merge (sending, sentUpTo, waiting);
            std::swap (spare, waiting);
            count (replacedCount, merged.replaced);
            count (droppedCount, merged.dropped);
        }
        else
        {
            count (droppedCount, sending.getCount() - sentUpTo);
        }
    }

    sending.clear();
    return allSent;
}

std::size_t DatagramSender::sendAll (SendingSocket& out, const SocketAddress& destination)
{
    std::size_t next = 0;

    while (next < sending.getCount())
    {
        const auto datagrams = nextDatagrams (next);
        const auto outcome = out.send (destination, views.data(), datagrams);
        count (sentCount, outcome.sent);
        count (failedCount, outcome.failed);
        // Refused datagrams are passed over, not tried again. If three bundles start at messages
        // 0, 5 and 9 and two were dealt with, sending goes on at message 9.
        next = firstMessageOf[outcome.sent + outcome.failed];

        // Without progress the loop would offer the same datagrams for ever; the caller keeps what
        // is left.
        if (outcome.wouldBlock || outcome.sent + outcome.failed == 0)
            break;
    }

    return next;
}

// Fills views and firstMessageOf from message first on, and returns how many datagrams that made.
// The views point into sending or bundles, so they hold only until the next call or until sending
// changes.
std::size_t DatagramSender::nextDatagrams (std::size_t first)
{
    auto message = first;
    std::size_t datagrams = 0;

    if (bundling && bundles.empty())
        bundles.resize (views.size());

    while (datagrams < views.size() && message < sending.getCount())
    {
        firstMessageOf[datagrams] = message;

        if (bundling)
        {
            auto& bundle = bundles[datagrams];
            bundle.clear();

            // The message that no longer fits is not consumed; it opens the next bundle.
            for (; message < sending.getCount(); ++message)
                if (const auto part = sending.at (message); ! bundle.add (part.data, part.size))
                    break;

            // A message too large for any bundle goes alone.
            views[datagrams] = bundle.isEmpty() ? sending.at (message++) : ByteView { bundle.getData(), bundle.getSize() };
        }
        else
        {
            views[datagrams] = sending.at (message++);
        }

        ++datagrams;
    }

    // One place past the last datagram, so that sendAll() finds where to go on when all of them
    // were dealt with.
    firstMessageOf[datagrams] = message;
    return datagrams;
}

} // namespace cmachine
