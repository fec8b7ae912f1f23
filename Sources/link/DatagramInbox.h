#pragma once

#include "link/AcceptedSources.h"
#include "link/DatagramReader.h"
#include "session/SessionMessage.h"

#include <atomic>
#include <cstdint>
#include <mutex>

namespace cmachine
{

/** Where the datagrams that arrive on one of a link's ports are handed in,
    and checked: each one from the inbox's sources goes to its reader
    (DatagramReader), which never calls back; everything else is dropped
    unread and counted.

    The ports are the computer's: the session of its host processes
    (SessionEngine) holds each of them in one process, which reads every
    datagram there and hands this process's own, or relays them here, on the
    session's thread. They pass this inbox's own check of their sources, as
    if they had arrived on a socket of its own, and what the reader made of
    them is handed over at the end of each delivery.

    Its owner closes it before the reader goes away, so that no delivery is in
    progress by then. */
class DatagramInbox
{
public:
    explicit DatagramInbox (DatagramReader& reader);
    ~DatagramInbox();

    DatagramInbox (const DatagramInbox&) = delete;
    DatagramInbox& operator= (const DatagramInbox&) = delete;

    /** Takes the datagrams that deliver() brings, until close(). */
    void openForDeliveries();

    /** Datagrams received for the inbox: each one from the inbox's sources
        is read, then what they made is handed over. One thread at a time;
        dropped while the inbox does not take deliveries. */
    void deliver (const RelayedDatagram* datagrams, std::size_t count);

    /** Takes no more deliveries; once it returns, none reaches the reader
        until the inbox opens again. */
    void close();

    /** From now on, only datagrams from these sources are read; until the
        first call, none is. Any thread. */
    void acceptFrom (const AcceptedSources& sources);

    /** How many datagrams came from elsewhere and were dropped unread. */
    std::uint64_t getDatagramsFromStrangers() const noexcept { return datagramsFromStrangers.load(); }

    /** What a reader keeps at most between two hand-overs. */
    static constexpr std::size_t batchSize = 1024;

private:
    bool isFromSource (std::uint32_t source);

    DatagramReader& reader;

    std::mutex deliveryLock;
    bool takesDeliveries = false; // guarded by deliveryLock

    std::mutex sourcesLock;
    AcceptedSources sources; // guarded by sourcesLock
    std::atomic<std::uint64_t> datagramsFromStrangers { 0 };
};

} // namespace cmachine
