/*
 * Turns the session's records into datagrams and back: a header, a body laid out by the header's
 * type, and a SipHash tag over all the bytes before it. The whole messages are built in one call,
 * while a relay grows between a begin and a finish call, its header placed last. On the way in,
 * size, magic and tag are checked before a field is parsed, then a cursor that stays failed once
 * it has failed walks the body. The writers trim or replace much of what the readers would refuse,
 * because one bad field costs the whole message. The two sides therefore have to change together,
 * field by field and in the same order.
 */
#include "session/SessionMessage.h"

#include "discovery/Utf8Text.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace cmachine
{
namespace
{
constexpr std::array<std::uint8_t, 4> magic { 'C', 'R', 'S', '1' };
// Object and layer number, six floats, flags, milliseconds and the name's length byte: 34 bytes.
// It must follow writeInstance, since readInstances divides by it to bound a count.
constexpr std::size_t instanceFixedSize = 2 + 2 + 6 * 4 + 1 + 4 + 1;
// The readers refuse a flags byte with a bit outside their masks, so a new flag has to be added to
// the reader's mask as well as to the writer.
constexpr std::uint8_t pairOnFlag = 1, oscOnFlag = 2;
constexpr std::uint8_t loopbackFlag = 1, holdsPortFlag = 2;
constexpr std::uint8_t reportPortHeldFlag = 1;
constexpr std::size_t admInputMaxSize = 2 + 1 + 1 + 4 * SourceFilter::maxAddresses;
constexpr std::size_t instanceMaxSize = instanceFixedSize + InstanceRecord::maxTrackNameBytes;

// The largest registry fits one message: every process with its ADM-OSC
// input, and as many instances as the registry holds, each with its longest name.
static_assert (SessionMessage::headerSize + 8 + 1 + 2 + SessionMessage::maxProcesses * (8 + 4 + 2 + 2 + admInputMaxSize)
                       + SessionMessage::maxRegistryInstances * instanceMaxSize + SipHash::tagSize
                   <= SessionMessage::maxSize,
               "a registry fits one message");

//==============================================================================
/** Appends little-endian numbers and raw bytes. */
class Writer
{
public:
    explicit Writer (std::vector<std::uint8_t>& outToUse) : out (outToUse) {}

    void u8 (std::uint8_t value) { out.push_back (value); }
    void u16 (std::uint16_t value) { little (value, 2); }
    void u32 (std::uint32_t value) { little (value, 4); }
    void u64 (std::uint64_t value) { little (value, 8); }
    // Clamped first, so that a number out of range ends at the nearest limit rather than wrapping:
    // 40000 is sent as 32767, not as -25536.
    void i16 (int value) { u16 (static_cast<std::uint16_t> (static_cast<std::int16_t> (std::clamp (value, -32768, 32767)))); }
    void i32 (std::int32_t value) { u32 (static_cast<std::uint32_t> (value)); }

    // Sends the float's bit pattern as a 32-bit number, which gives it the same byte order as the
    // integers. Cursor::f32 reverses it.
    void f32 (float value)
    {
        std::uint32_t bits = 0;
        std::memcpy (&bits, &value, sizeof (bits));
        u32 (bits);
    }

    void raw (const void* data, std::size_t size)
    {
        const auto* bytes = static_cast<const std::uint8_t*> (data);
        out.insert (out.end(), bytes, bytes + size);
    }

private:
    // Lowest byte first, by shifting, so the result doesn't depend on the machine's own byte
    // order: 0x1234 in two bytes becomes 0x34, 0x12.
    void little (std::uint64_t value, int bytes)
    {
        for (int index = 0; index < bytes; ++index)
            out.push_back (static_cast<std::uint8_t> (value >> (8 * index)));
    }

    // Refers to the caller's vector, which must outlive the writer. Other code may append to the
    // same vector in between, since no position is kept here.
    std::vector<std::uint8_t>& out;
};

/** Reads what Writer wrote, never beyond the end: a read past it fails the
    cursor, and every later read with it. */
class Cursor
{
public:
    Cursor (const std::uint8_t* dataToRead, std::size_t sizeToRead) : data (dataToRead), size (sizeToRead) {}

    bool ok() const noexcept { return ! failed; }
    // True only if nothing failed and nothing is left over, which is how read() refuses a message
    // with surplus bytes.
    bool atEnd() const noexcept { return ! failed && position == size; }
    std::size_t left() const noexcept { return failed ? 0 : size - position; }

    std::uint8_t u8() { return static_cast<std::uint8_t> (little (1)); }
    std::uint16_t u16() { return static_cast<std::uint16_t> (little (2)); }
    std::uint32_t u32() { return static_cast<std::uint32_t> (little (4)); }
    std::uint64_t u64() { return little (8); }
    // The cast through 16 bits brings the sign back: 0xffff is read as -1.
    int i16() { return static_cast<std::int16_t> (u16()); }
    std::int32_t i32() { return static_cast<std::int32_t> (u32()); }

    float f32()
    {
        const auto bits = u32();
        float value = 0.0f;
        std::memcpy (&value, &bits, sizeof (value));
        return value;
    }

    /** The next bytes, or nullptr when fewer are left. */
    const std::uint8_t* take (std::size_t count)
    {
        // Compares with what is left instead of adding count to position, so the sum can't
        // overflow; position never passes size. A count of 0 succeeds and gives a pointer that
        // isn't null, so empty names and datagrams aren't taken for failures.
        if (failed || size - position < count)
        {
            failed = true;
            return nullptr;
        }

        const auto* start = data + position;
        position += count;
        return start;
    }

    void fail() noexcept { failed = true; }

private:
    // Gives 0 when the bytes aren't there. A zero may thus be a value or a failure, and callers
    // have to ask ok(), or see a later take() fail, before they rely on it.
    std::uint64_t little (std::size_t count)
    {
        const auto* bytes = take (count);
        std::uint64_t value = 0;

        for (std::size_t index = 0; bytes != nullptr && index < count; ++index)
            value |= static_cast<std::uint64_t> (bytes[index]) << (8 * index);

        return value;
    }

    const std::uint8_t* data;
    std::size_t size;
    std::size_t position = 0;
    bool failed = false;
};

//==============================================================================
void placeHeader (std::uint8_t* at, const SessionMessage::Header& header)
{
    std::copy (magic.begin(), magic.end(), at);
    at[4] = static_cast<std::uint8_t> (header.type);
    at[5] = at[6] = at[7] = 0;

    for (int index = 0; index < 8; ++index)
    {
        at[8 + index] = static_cast<std::uint8_t> (header.sender >> (8 * index));
        at[16 + index] = static_cast<std::uint8_t> (header.sequence >> (8 * index));
    }
}

void writeHeader (std::vector<std::uint8_t>& out, const SessionMessage::Header& header)
{
    // Drops whatever the vector held, so a buffer can be used again from message to message.
    out.assign (SessionMessage::headerSize, 0);
    placeHeader (out.data(), header);
}

// Has to be the last step: the tag covers all that out holds at this moment, header included, and
// a byte changed or added later would make the reader refuse the message.
void sign (std::vector<std::uint8_t>& out, const SipHash::Key& key)
{
    Writer (out).u64 (SipHash::of (key, out.data(), out.size()));
}

void writeInstance (Writer& writer, const InstanceRecord& record)
{
    writer.i16 (record.objectNumber);
    writer.i16 (record.layerNumber);

    for (const auto value : record.position)
        writer.f32 (value);

    for (const auto value : record.partner)
        writer.f32 (value);

    writer.u8 (static_cast<std::uint8_t> ((record.pairOn ? pairOnFlag : 0) | (record.oscOn ? oscOnFlag : 0)));
    // Anything below noReport is raised to it, because readInstance refuses lower values.
    writer.i32 (std::max (record.millisecondsSinceReport, InstanceRecord::noReport));
    // Cut at a character's start before the check, so a long but valid name is shortened and not
    // lost.
    auto name = SessionMessage::cutUtf8 (record.trackName, InstanceRecord::maxTrackNameBytes);

    // A name that is no UTF-8 would make the reader refuse the whole message.
    if (! Utf8Text::isValid (name))
        name.clear();

    writer.u8 (static_cast<std::uint8_t> (name.size()));
    writer.raw (name.data(), name.size());
}

void writeAddresses (Writer& writer, const SourceFilter& sources)
{
    for (std::size_t index = 0; index < sources.size(); ++index)
    {
        const auto address = sources.at (index);
        // The address goes out as its bytes lie in memory, not as a little-endian number, and
        // readAddresses copies them back the same way. Using u32() on one side only would reverse
        // addresses on some machines.
        writer.raw (&address, sizeof (address));
    }
}

void writeAdmInput (Writer& writer, const AdmInput& given)
{
    // Without a port there is nothing to hold or to hear from.
    const auto input = given.port != 0 ? given : AdmInput {};
    // Port, number of sources and flags come before the addresses, so the reader can refuse a bad
    // count before it reads any. A port of 0 with flags or sources would be refused there, hence
    // the empty input above.
    writer.u16 (input.port);
    writer.u8 (static_cast<std::uint8_t> (input.sources.size()));
    writer.u8 (static_cast<std::uint8_t> ((input.sources.acceptsLoopback() ? loopbackFlag : 0) | (input.holdsPort ? holdsPortFlag : 0)));
    writeAddresses (writer, input.sources);
}

/** Reads count addresses into sources, which it empties first. */
bool readAddresses (Cursor& cursor, std::size_t count, bool anyLoopback, SourceFilter& sources)
{
    // Starts from an empty filter, since the record may still hold the sources of an earlier
    // message.
    sources = {};

    if (anyLoopback)
        sources.acceptLoopback();

    for (std::size_t index = 0; index < count; ++index)
    {
        const auto* address = cursor.take (4);

        if (address == nullptr)
            return false;

        std::uint32_t value = 0;
        std::memcpy (&value, address, sizeof (value));
        sources.add (value);
    }

    return true;
}

bool readAdmInput (Cursor& cursor, AdmInput& input)
{
    input.port = cursor.u16();
    const std::size_t sourceCount = cursor.u8();
    const auto flags = cursor.u8();

    // Only a port listened on is held, or has sources.
    if (! cursor.ok() || sourceCount > SourceFilter::maxAddresses || (flags & ~(loopbackFlag | holdsPortFlag)) != 0
        || (input.port == 0 && (flags != 0 || sourceCount != 0)))
        return false;

    input.holdsPort = (flags & holdsPortFlag) != 0;
    return readAddresses (cursor, sourceCount, (flags & loopbackFlag) != 0, input.sources);
}

// Reads three coordinates. One that is infinite or not a number is refused, a finite one is
// brought into 0 to 1, so 1.2 becomes 1.0. Past the end the cursor yields 0.0, which passes here;
// readInstance notices that failure later.
bool readPoint (Cursor& cursor, std::array<float, 3>& point)
{
    for (auto& value : point)
    {
        const auto read = cursor.f32();

        if (! std::isfinite (read))
            return false;

        value = std::clamp (read, 0.0f, 1.0f);
    }

    return true;
}

// Takes the fields in writeInstance's order. The early numbers aren't checked for a short message
// one by one: the failure sticks, so taking the name gives nullptr even when its length was read
// as 0.
bool readInstance (Cursor& cursor, InstanceRecord& record)
{
    record.objectNumber = cursor.i16();
    record.layerNumber = cursor.i16();

    if (! readPoint (cursor, record.position) || ! readPoint (cursor, record.partner))
        return false;

    const auto flags = cursor.u8();

    if ((flags & ~(pairOnFlag | oscOnFlag)) != 0)
        return false;

    record.pairOn = (flags & pairOnFlag) != 0;
    record.oscOn = (flags & oscOnFlag) != 0;
    record.millisecondsSinceReport = cursor.i32();
    const auto nameLength = cursor.u8();
    const auto* name = cursor.take (nameLength);

    // The null test has to come first, as the UTF-8 check would otherwise look at bytes that
    // aren't there.
    if (name == nullptr || nameLength > InstanceRecord::maxTrackNameBytes || ! Utf8Text::isValid (name, nameLength)
        || record.millisecondsSinceReport < InstanceRecord::noReport)
        return false;

    record.trackName.assign (reinterpret_cast<const char*> (name), nameLength);
    return cursor.ok();
}

/** Text that the reader takes: at most maxBytes of UTF-8, or, where
    printable, of printable ASCII. */
bool isTextWithin (const std::uint8_t* text, std::size_t size, std::size_t maxBytes, bool printable)
{
    if (text == nullptr || size > maxBytes)
        return false;

    // The space, 0x20, is refused too. Empty text passes, as there is no character to fail.
    if (printable)
        return std::all_of (text, text + size, [] (std::uint8_t c) { return c > 0x20 && c < 0x7f; });

    return Utf8Text::isValid (text, size);
}

// One bit per object, in whole bytes: a highestObject that is no multiple of 8 would leave its
// last objects without a bit.
constexpr std::size_t drivenBytes = SessionAnnouncement::highestObject / 8;

// Name and address each follow a length byte, then come the revision and the driven objects. The
// address is written as it is, so the caller must have checked it; writeComputers leaves out those
// the reader would refuse.
void writeComputer (Writer& writer, const ComputerRecord& computer)
{
    auto name = SessionMessage::cutUtf8 (computer.name, ComputerRecord::maxNameBytes);

    if (! Utf8Text::isValid (name))
        name.clear();

    writer.u8 (static_cast<std::uint8_t> (name.size()));
    writer.raw (name.data(), name.size());
    writer.u8 (static_cast<std::uint8_t> (computer.address.size()));
    writer.raw (computer.address.data(), computer.address.size());
    writer.u32 (computer.session.revision);

    // Bit i of byte j: object 8j + i + 1.
    for (std::size_t byte = 0; byte < drivenBytes; ++byte)
    {
        std::uint8_t bits = 0;

        // Object 10, for example, is bit 1 of byte 1: index 8 * 1 + 1 = 9 in the set, which counts
        // from 0.
        for (std::size_t bit = 0; bit < 8; ++bit)
            bits = static_cast<std::uint8_t> (bits | (computer.session.driven.test (8 * byte + bit) ? 1u << bit : 0u));

        writer.u8 (bits);
    }
}

bool readComputers (Cursor& cursor, std::vector<ComputerRecord>& computers)
{
    const std::size_t count = cursor.u8();

    if (! cursor.ok() || count > SessionMessage::maxComputers)
        return false;

    // Records kept from an earlier message are reused, so the loop has to assign each field that
    // is read, the cleared bits as well as the set ones.
    computers.resize (count);

    for (auto& computer : computers)
    {
        const auto nameLength = cursor.u8();
        const auto* name = cursor.take (nameLength);

        if (! isTextWithin (name, nameLength, ComputerRecord::maxNameBytes, false))
            return false;

        const auto addressLength = cursor.u8();
        const auto* address = cursor.take (addressLength);

        if (! isTextWithin (address, addressLength, ComputerRecord::maxAddressBytes, true))
            return false;

        computer.name.assign (reinterpret_cast<const char*> (name), nameLength);
        computer.address.assign (reinterpret_cast<const char*> (address), addressLength);
        computer.session.revision = cursor.u32();
        const auto* driven = cursor.take (drivenBytes);

        if (driven == nullptr)
            return false;

        // The inverse of writeComputer's packing: index 9 is found in byte 1 by shifting it right
        // by 1.
        for (std::size_t bit = 0; bit < 8 * drivenBytes; ++bit)
            computer.session.driven.set (bit, (driven[bit / 8] >> (bit % 8) & 1) != 0);
    }

    return cursor.ok();
}

/** Reads a count of instances, then as many, at most limit. */
bool readInstances (Cursor& cursor, std::vector<InstanceRecord>& instances, std::size_t limit)
{
    const std::size_t count = cursor.u16();

    // Each needs its fixed part: a count beyond what is left fails before anything is made.
    if (! cursor.ok() || count > limit || count > cursor.left() / instanceFixedSize)
        return false;

    instances.resize (count);

    for (auto& instance : instances)
        if (! readInstance (cursor, instance))
            return false;

    return true;
}

bool readEntries (Cursor& cursor, SessionMessage::Entries& entries)
{
    entries.processId = cursor.u32();
    entries.oldestPendingAllocation = cursor.u32();
    const std::size_t sourceCount = cursor.u8();
    const auto sourceFlags = cursor.u8();

    if (! cursor.ok() || sourceCount > SourceFilter::maxAddresses || (sourceFlags & ~loopbackFlag) != 0)
        return false;

    // The order of these calls is the order of the bytes, and && keeps it: sources, instances,
    // then the ADM-OSC input, as writeEntries puts them.
    return readAddresses (cursor, sourceCount, (sourceFlags & loopbackFlag) != 0, entries.sources)
        && readInstances (cursor, entries.instances, SessionMessage::maxInstancesPerProcess) && readAdmInput (cursor, entries.adm);
}

bool readRegistry (Cursor& cursor, SessionMessage::Registry& registry)
{
    registry.revision = cursor.u64();
    const auto flags = cursor.u8();
    const std::size_t processCount = cursor.u16();

    if (! cursor.ok() || (flags & ~reportPortHeldFlag) != 0 || processCount > SessionMessage::maxProcesses)
        return false;

    registry.reportPortHeld = (flags & reportPortHeldFlag) != 0;
    registry.processes.resize (processCount);
    // Shared by all the processes: what one takes is gone for those after it, so the total stays
    // within the registry's limit however the instances are spread.
    std::size_t instancesLeft = SessionMessage::maxRegistryInstances;

    for (auto process = registry.processes.begin(); process != registry.processes.end(); ++process)
    {
        process->token = cursor.u64();
        process->processId = cursor.u32();
        process->port = cursor.u16();

        // A process is in the registry once.
        const auto named = [&] (const SessionMessage::ProcessEntries& other) { return other.token == process->token; };

        // Only the processes before this one are searched. Those after it haven't been read yet
        // and may still hold tokens from an earlier message.
        if (std::any_of (registry.processes.begin(), process, named) || ! readInstances (cursor, process->instances, instancesLeft)
            || ! readAdmInput (cursor, process->adm))
            return false;

        instancesLeft -= process->instances.size();
    }

    return true;
}

/** The datagrams of a relay, none larger than its kind takes; an ADM-OSC
    relay names the port, after the count. */
bool readRelay (Cursor& cursor, SessionMessage::Decoded& decoded, bool ofAdm)
{
    const std::size_t count = cursor.u16();
    decoded.relayedPort = ofAdm ? cursor.u16() : 0;
    const auto largest = ofAdm ? SessionMessage::maxAdmRelayedBytes : SessionMessage::maxRelayedBytes;

    if (! cursor.ok() || count > SessionMessage::maxRelayedDatagrams || (ofAdm && decoded.relayedPort == 0))
        return false;

    auto& relayed = decoded.relayed;
    // Only the list is made anew; the datagrams' data pointers lead into the received message
    // itself. They are good only as long as the buffer given to read() lives unchanged.
    relayed.clear();

    for (std::size_t index = 0; index < count; ++index)
    {
        RelayedDatagram datagram;
        const auto* source = cursor.take (4);
        datagram.size = cursor.u16();
        // Taken before it is compared with the largest size, which is harmless as nothing is
        // copied. An empty datagram is accepted.
        datagram.data = cursor.take (datagram.size);

        if (source == nullptr || datagram.data == nullptr || datagram.size > largest)
            return false;

        std::memcpy (&datagram.source, source, sizeof (datagram.source));
        relayed.push_back (datagram);
    }

    return true;
}

// Picks the reader by the type in the header and fills only that type's part of decoded; the other
// parts keep what they held before.
bool readBody (Cursor& cursor, SessionMessage::Decoded& decoded)
{
    using Type = SessionMessage::Type;

    switch (decoded.header.type)
    {
        case Type::entries: return readEntries (cursor, decoded.entries);
        case Type::registry: return readRegistry (cursor, decoded.registry);
        case Type::allocate:
        // A request and its answer have the same body and differ only in the header's type.
        case Type::allocated:
            decoded.allocation.index = cursor.u32();
            decoded.allocation.number = cursor.i32();
            decoded.allocation.oldestPending = cursor.u32();
            return cursor.ok();
        case Type::relay: return readRelay (cursor, decoded, false);
        case Type::admRelay: return readRelay (cursor, decoded, true);
        case Type::leaving:
        // These have no body. That nothing follows the header is left for read() to check through
        // atEnd().
        case Type::asked: return true;
        case Type::computers: return readComputers (cursor, decoded.computers);
    }

    return false;
}
} // namespace

//==============================================================================
bool SessionMessage::isHubHint (const std::uint8_t* data, std::size_t size) noexcept
{
    // A hint is these exact bytes, without header or tag. The size is compared first, so the
    // comparison stays within data.
    return size == hubHint.size() && std::equal (hubHint.begin(), hubHint.end(), data);
}

// The header's type is written as given, here as in the other writers, so the caller must pass the
// one that belongs to this body.
void SessionMessage::writeEntries (std::vector<std::uint8_t>& out, const Header& header, const Entries& entries, const SipHash::Key& key)
{
    writeHeader (out, header);
    Writer writer (out);
    writer.u32 (entries.processId);
    writer.u32 (entries.oldestPendingAllocation);
    writer.u8 (static_cast<std::uint8_t> (entries.sources.size()));
    writer.u8 (entries.sources.acceptsLoopback() ? loopbackFlag : 0);
    writeAddresses (writer, entries.sources);
    // Instances past the limit are left out, and the count sent is the trimmed one, so it agrees
    // with the records that follow.
    const auto count = std::min (entries.instances.size(), maxInstancesPerProcess);
    writer.u16 (static_cast<std::uint16_t> (count));

    for (std::size_t index = 0; index < count; ++index)
        writeInstance (writer, entries.instances[index]);

    writeAdmInput (writer, entries.adm);
    sign (out, key);
}

void SessionMessage::writeRegistry (std::vector<std::uint8_t>& out, const Header& header, const Registry& registry, const SipHash::Key& key)
{
    writeHeader (out, header);
    Writer writer (out);
    writer.u64 (registry.revision);
    writer.u8 (registry.reportPortHeld ? reportPortHeldFlag : 0);
    const auto processCount = std::min (registry.processes.size(), maxProcesses);
    writer.u16 (static_cast<std::uint16_t> (processCount));
    std::size_t instancesLeft = maxRegistryInstances;

    for (std::size_t index = 0; index < processCount; ++index)
    {
        const auto& process = registry.processes[index];
        // Takes the smallest of three: what the process has, what one process may have, and what
        // the registry still has room for. With room for 3, a process of 5 instances sends 3, and
        // those after it are still sent, with a count of 0.
        const auto count = std::min (process.instances.size(), std::min (instancesLeft, maxInstancesPerProcess));
        writer.u64 (process.token);
        writer.u32 (process.processId);
        writer.u16 (process.port);
        writer.u16 (static_cast<std::uint16_t> (count));

        for (std::size_t instance = 0; instance < count; ++instance)
            writeInstance (writer, process.instances[instance]);

        writeAdmInput (writer, process.adm);
        instancesLeft -= count;
    }

    sign (out, key);
}

// Serves both allocate and allocated; the header's type tells the reader which it is.
void SessionMessage::writeAllocation (std::vector<std::uint8_t>& out, const Header& header, const Allocation& allocation, const SipHash::Key& key)
{
    writeHeader (out, header);
    Writer writer (out);
    writer.u32 (allocation.index);
    writer.i32 (allocation.number);
    writer.u32 (allocation.oldestPending);
    sign (out, key);
}

void SessionMessage::writeComputers (std::vector<std::uint8_t>& out, const Header& header, const std::vector<ComputerRecord>& computers,
                                     const SipHash::Key& key)
{
    // Chosen before anything is written, because the count goes out ahead of the records. A
    // computer whose address isn't printable ASCII or is too long is left out, which saves the
    // rest of the list from being refused with it. The pointers lead into computers, which doesn't
    // change meanwhile.
    std::vector<const ComputerRecord*> written;

    for (const auto& computer : computers)
        if (written.size() < maxComputers
            && isTextWithin (reinterpret_cast<const std::uint8_t*> (computer.address.data()), computer.address.size(),
                             ComputerRecord::maxAddressBytes, true))
            written.push_back (&computer);

    writeHeader (out, header);
    Writer writer (out);
    writer.u8 (static_cast<std::uint8_t> (written.size()));

    for (const auto* computer : written)
        writeComputer (writer, *computer);

    sign (out, key);
}

// For the types without a body, leaving and asked.
void SessionMessage::writeBare (std::vector<std::uint8_t>& out, const Header& header, const SipHash::Key& key)
{
    writeHeader (out, header);
    sign (out, key);
}

// Starts a relay with zeros in the header's place and a count of 0. Then come addRelayed, as often
// as it fits, and finishRelay, which fills in the header and signs.
void SessionMessage::beginRelay (std::vector<std::uint8_t>& out)
{
    out.assign (headerSize, 0);
    Writer (out).u16 (0);
}

void SessionMessage::beginAdmRelay (std::vector<std::uint8_t>& out, std::uint16_t port)
{
    beginRelay (out);
    // Must come before the first datagram, since readRelay expects the port right after the count.
    // A port of 0 would be refused there.
    Writer (out).u16 (port);
}

std::size_t SessionMessage::relayedCount (const std::vector<std::uint8_t>& out) noexcept
{
    // The count is kept only in the message, lowest byte first: 0x2c, 0x01 is 300. Valid only
    // after beginRelay or beginAdmRelay, as the two bytes have to exist.
    return static_cast<std::size_t> (out[headerSize] | (out[headerSize + 1] << 8));
}

// Appends a datagram, or returns false and leaves out as it was, so the caller can still finish it
// and begin another. The largest size must be the one for this kind of relay, since readRelay
// applies its own limit. The datagram's data must not lie in out, which may move as it grows.
bool SessionMessage::addRelayed (std::vector<std::uint8_t>& out, const RelayedDatagram& datagram, std::size_t largest)
{
    const auto count = relayedCount (out);

    if (datagram.size > largest || count >= maxRelayedDatagrams
        || out.size() + 4 + 2 + datagram.size + SipHash::tagSize > maxSize)
        return false;

    Writer writer (out);
    writer.raw (&datagram.source, sizeof (datagram.source));
    writer.u16 (static_cast<std::uint16_t> (datagram.size));
    writer.raw (datagram.data, datagram.size);
    // Raised only now that the datagram is in place. From 255 to 256 the low byte goes to 0 and
    // the high byte to 1.
    out[headerSize] = static_cast<std::uint8_t> ((count + 1) & 0xff);
    out[headerSize + 1] = static_cast<std::uint8_t> ((count + 1) >> 8);
    return true;
}

// To be called once per relay, after the last datagram: the header is placed before signing
// because the tag covers it, and a second call would sign the first tag as part of the body.
void SessionMessage::finishRelay (std::vector<std::uint8_t>& out, const Header& header, const SipHash::Key& key)
{
    placeHeader (out.data(), header);
    sign (out, key);
}

// Returns true only for a message that is whole, signed with this key and used up to its last
// byte. After false, decoded may be partly overwritten and shouldn't be used.
bool SessionMessage::read (const std::uint8_t* data, std::size_t size, const SipHash::Key& key, Decoded& decoded)
{
    // The size comes first, so that there are enough bytes for the magic and the tag to be
    // compared.
    if (size < headerSize + SipHash::tagSize || size > maxSize || ! std::equal (magic.begin(), magic.end(), data)
        || ! SipHash::endsWithTagOf (key, data, size))
        return false;

    // Starts behind the magic and stops before the tag, so that no body field can reach into the
    // tag.
    Cursor cursor (data + magic.size(), size - magic.size() - SipHash::tagSize);
    const auto type = cursor.u8();
    // The three zero bytes of the header. The two reads may happen in either order, but together
    // they take the same bytes, and only zero is accepted.
    const auto padding = cursor.u8() | cursor.u16();
    decoded.header.sender = cursor.u64();
    decoded.header.sequence = cursor.u64();

    // Relies on entries being the lowest type and computers the highest: a type added outside that
    // range would be refused here.
    if (type < static_cast<std::uint8_t> (Type::entries) || type > static_cast<std::uint8_t> (Type::computers) || padding != 0)
        return false;

    decoded.header.type = static_cast<Type> (type);
    return readBody (cursor, decoded) && cursor.atEnd();
}

// Shortens to at most maxBytes without splitting a character. The text "aé" is the bytes 61 c3 a9;
// cut to 2, the byte at index 2 continues a character, so the end moves back to 1 and "a" remains.
// It doesn't check that the text is UTF-8; with nothing but continuation bytes up to the cut, the
// result is empty.
std::string SessionMessage::cutUtf8 (const std::string& text, std::size_t maxBytes)
{
    if (text.size() <= maxBytes)
        return text;

    auto end = maxBytes;

    // Back to the start of the character that would be cut.
    while (end > 0 && (static_cast<std::uint8_t> (text[end]) & 0xc0) == 0x80)
        --end;

    return text.substr (0, end);
}
} // namespace cmachine
