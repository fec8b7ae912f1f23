#pragma once

#include "session/AdmInput.h"
#include "session/ComputerRecord.h"
#include "session/InstanceRecord.h"
#include "session/SipHash.h"
#include "session/SourceFilter.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace cmachine
{
/** One datagram of the renderer (or of an ADM-OSC sender) as the process
    that holds its port hands it on: its bytes (in a buffer that outlives the
    call) and its sender's IPv4 address in network byte order. */
struct RelayedDatagram
{
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
    std::uint32_t source = 0;
};

/** What the processes of one computer's session send each other over
    loopback, written and read.

    Every message is one UDP datagram: a header of 24 bytes (the magic "CRS1",
    the type, three zero bytes, the sender's session token and its sequence
    number), the body, and the SipHash tag of everything before it under the
    session's key. Numbers are little-endian; addresses stay in network byte
    order.

    Reading checks the tag first, then every count and length against the
    limits below and against the bytes that are left, and refuses the whole
    message on any fault, so that a message applies whole or not at all:
    counts beyond the limits, names longer than their limit or not UTF-8,
    addresses that are not printable, positions that are not finite, a
    process in the registry twice, a body with bytes left over. Writing keeps
    to the same limits: names are cut at a character's start, instances
    beyond the limits are left out. */
class SessionMessage
{
public:
    enum class Type : std::uint8_t
    {
        entries = 1, ///< a process's instances and sources, to the hub
        registry,    ///< every process's instances, from the hub
        allocate,    ///< a number for a new instance, to the hub
        allocated,   ///< that number, from the hub
        relay,       ///< the renderer's datagrams, from the hub
        leaving,     ///< the sender leaves the session
        asked,       ///< a host on the network asked for the plug-in: browse again, from the hub
        admRelay,    ///< the datagrams of an ADM-OSC input port, from the process that holds it
        computers    ///< what the other computers announce, from the hub
    };

    struct Header
    {
        Type type = Type::entries;
        std::uint64_t sender = 0;
        std::uint64_t sequence = 0;
    };

    /** A process's own instances; the hub keeps the reservations of its
        allocations from oldestPendingAllocation on. Its ADM-OSC input
        tells the others where to relay what arrives on its port. */
    struct Entries
    {
        std::uint32_t processId = 0;
        std::uint32_t oldestPendingAllocation = 0;
        SourceFilter sources;
        std::vector<InstanceRecord> instances;
        AdmInput adm;
    };

    struct ProcessEntries
    {
        std::uint64_t token = 0;
        std::uint32_t processId = 0;
        std::uint16_t port = 0;
        std::vector<InstanceRecord> instances;
        AdmInput adm;
    };

    /** The hub's registry: every process of the session with its instances. */
    struct Registry
    {
        std::uint64_t revision = 0;
        bool reportPortHeld = false;
        std::vector<ProcessEntries> processes;
    };

    /** A request (number: the highest the asking process uses; its
        allocations before oldestPending have their instances) or its answer. */
    struct Allocation
    {
        std::uint32_t index = 0;
        std::int32_t number = 0;
        std::uint32_t oldestPending = 0;
    };

    /** A message as read. The parts its type does not use keep what they
        held: one Decoded serves every read of a thread, so that reading
        allocates only for a message larger than any before. The relayed
        datagrams point into the bytes read; an ADM-OSC relay says which
        port they arrived on. */
    struct Decoded
    {
        Header header;
        Entries entries;
        Registry registry;
        Allocation allocation;
        std::vector<RelayedDatagram> relayed;
        std::uint16_t relayedPort = 0;
        std::vector<ComputerRecord> computers;
    };

    static constexpr std::size_t headerSize = 24;
    static constexpr std::size_t maxSize = 61440;
    static constexpr std::size_t maxInstancesPerProcess = 256;
    static constexpr std::size_t maxProcesses = 64;
    static constexpr std::size_t maxRegistryInstances = 512;
    /** Larger than any report of the renderer. */
    static constexpr std::size_t maxRelayedBytes = 8192;
    static constexpr std::size_t maxRelayedDatagrams = 512;
    /** An ADM-OSC sender may bundle as much as fits one message, alone. */
    static constexpr std::size_t maxAdmRelayedBytes = maxSize - headerSize - 2 - 2 - 4 - 2 - SipHash::tagSize;
    static constexpr std::size_t maxComputers = OtherComputers::maxComputers;

    /** The unsigned datagram that asks a process to read the hub's file again:
        whoever sends it, all it can make a process do is read a file that
        only this user can write. */
    static constexpr std::array<std::uint8_t, 8> hubHint { 'C', 'R', 'S', '1', 'h', 'u', 'b', '?' };
    static bool isHubHint (const std::uint8_t* data, std::size_t size) noexcept;

    // Each writer replaces out with one signed datagram.
    static void writeEntries (std::vector<std::uint8_t>& out, const Header& header, const Entries& entries, const SipHash::Key& key);
    static void writeRegistry (std::vector<std::uint8_t>& out, const Header& header, const Registry& registry, const SipHash::Key& key);
    static void writeAllocation (std::vector<std::uint8_t>& out, const Header& header, const Allocation& allocation, const SipHash::Key& key);
    /** The other computers, at most maxComputers; a name that is no UTF-8
        goes empty, and an address longer than its limit or not printable
        leaves its computer out. */
    static void writeComputers (std::vector<std::uint8_t>& out, const Header& header, const std::vector<ComputerRecord>& computers,
                                const SipHash::Key& key);
    /** A message with no body: leaving or asked. */
    static void writeBare (std::vector<std::uint8_t>& out, const Header& header, const SipHash::Key& key);

    /** A relay message is written in steps: begun, datagrams added while
        they fit (false when one does not: it is then not in the message, and
        neither is one larger than the relay's kind allows), then given its
        header and signed as it is sent, so that its sequence number follows
        those sent before it. An ADM-OSC relay names the port its datagrams
        arrived on. */
    static void beginRelay (std::vector<std::uint8_t>& out);
    static void beginAdmRelay (std::vector<std::uint8_t>& out, std::uint16_t port);
    static bool addRelayed (std::vector<std::uint8_t>& out, const RelayedDatagram& datagram, std::size_t largest = maxRelayedBytes);
    static std::size_t relayedCount (const std::vector<std::uint8_t>& out) noexcept;
    static void finishRelay (std::vector<std::uint8_t>& out, const Header& header, const SipHash::Key& key);

    /** Reads one signed message into decoded; false when it is not one of
        ours, whole and signed under key. */
    static bool read (const std::uint8_t* data, std::size_t size, const SipHash::Key& key, Decoded& decoded);

    /** The longest start of a text that holds at most maxBytes bytes and
        ends at a character's start. */
    static std::string cutUtf8 (const std::string& text, std::size_t maxBytes);
};
} // namespace cmachine
