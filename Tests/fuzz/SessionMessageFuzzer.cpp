// Feeds what one host process of the computer could send another to
// everything that reads it: the session's messages, signed with the session's
// key as a process of the session would sign them (so that the fuzzer reaches
// past the tag), read and applied to a registry as the hub and a member apply
// them; the same bytes unsigned; and the hub's file as text. The sanitizers
// catch any read outside the datagram; the checks below catch a registry or a
// message that breaks its own limits:
//   - a message read is whole: the datagrams a relay hands on lie inside it,
//     none larger than its kind may carry (a report of the renderer, one
//     message's worth of ADM-OSC), an ADM-OSC relay names a port, names are
//     at most their limit;
//   - unsigned, or signed with another key, nothing reads;
//   - whatever a process tells, the registry holds at most its processes and
//     instances, each process once, a new number lies above every number in
//     use, and what it sends on reads back as it was told, its ADM-OSC input too;
//   - the other computers a hub tells of are at most as many as are kept,
//     their names and addresses within their limits, and they read back as
//     they were told;
//   - a hub file read writes back as the same record.

#include "session/HubRecord.h"
#include "session/SessionMessage.h"
#include "session/SessionRegistry.h"

#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

using namespace cmachine;

namespace
{
using Clock = SessionRegistry::Clock;
constexpr std::uint64_t hubToken = 1, senderToken = 2;

void expect (bool condition)
{
    if (! condition)
        std::abort();
}

SipHash::Key keyOf (std::uint8_t seed)
{
    SipHash::Key key {};
    key.fill (seed);
    return key;
}

std::vector<std::uint8_t> signedWith (const SipHash::Key& key, const std::uint8_t* data, std::size_t size)
{
    std::vector<std::uint8_t> message (data, data + size);
    const auto tag = SipHash::of (key, message.data(), message.size());

    for (int index = 0; index < 8; ++index)
        message.push_back (static_cast<std::uint8_t> (tag >> (8 * index)));

    return message;
}

bool alike (const std::vector<InstanceRecord>& a, const std::vector<InstanceRecord>& b)
{
    if (a.size() != b.size())
        return false;

    for (std::size_t index = 0; index < a.size(); ++index)
        if (! a[index].showsLike (b[index]) || a[index].millisecondsSinceReport != b[index].millisecondsSinceReport)
            return false;

    return true;
}

void expectWithinLimits (const SessionRegistry& registry)
{
    std::size_t instances = 0;

    for (const auto& process : registry.processes())
    {
        instances += process.instances.size();

        for (const auto& instance : process.instances)
            expect (instance.trackName.size() <= InstanceRecord::maxTrackNameBytes);
    }

    expect (registry.processes().size() <= SessionMessage::maxProcesses);
    expect (instances <= SessionMessage::maxRegistryInstances);

    for (const auto& process : registry.processes())
        expect (registry.find (process.token) == &process);
}

/** The hub's own instances count as it says now (here: none in use). */
void expectNumberAboveTheOthers (SessionRegistry& registry, Clock::time_point now)
{
    auto highest = 0;

    for (const auto& process : registry.processes())
        if (process.token != hubToken)
            for (const auto& instance : process.instances)
                highest = std::max (highest, instance.objectNumber);

    const auto number = registry.allocate (hubToken, 1, 0, 1, now);
    expect (number > highest || highest == std::numeric_limits<int>::max());
}

void applyEntries (const SessionMessage::Decoded& decoded, Clock::time_point now)
{
    SessionRegistry registry;
    registry.update (hubToken, 40000, {}, now);

    if (! registry.update (senderToken, 40001, decoded.entries, now))
        return;

    expectWithinLimits (registry);
    expectNumberAboveTheOthers (registry, now);

    // What the hub sends on reads back at a member as the process told it.
    std::vector<std::uint8_t> sent;
    const auto key = keyOf (7);
    SessionMessage::writeRegistry (sent, { SessionMessage::Type::registry, hubToken, 1 }, registry.describe (true, now), key);
    SessionMessage::Decoded received;
    expect (SessionMessage::read (sent.data(), sent.size(), key, received));
    SessionRegistry copy;
    copy.replaceAll (received.registry, now);
    expect (alike (copy.find (senderToken)->instances, decoded.entries.instances));
    expect (copy.find (senderToken)->adm == decoded.entries.adm);
}

void expectRelayWithin (const SessionMessage::Decoded& decoded, const std::vector<std::uint8_t>& message, std::size_t largest)
{
    expect (decoded.relayed.size() <= SessionMessage::maxRelayedDatagrams);

    for (const auto& datagram : decoded.relayed)
        expect (datagram.size <= largest && datagram.data >= message.data() && datagram.data + datagram.size <= message.data() + message.size());
}

void applyRegistry (const SessionMessage::Decoded& decoded, Clock::time_point now)
{
    SessionRegistry copy;
    copy.replaceAll (decoded.registry, now);
    expectWithinLimits (copy);
    expectNumberAboveTheOthers (copy, now);
    expect (copy.instancesBesides (0, now).size() <= SessionMessage::maxRegistryInstances);
}

void applyComputers (const SessionMessage::Decoded& decoded)
{
    expect (decoded.computers.size() <= SessionMessage::maxComputers);

    for (const auto& computer : decoded.computers)
        expect (computer.name.size() <= ComputerRecord::maxNameBytes && computer.address.size() <= ComputerRecord::maxAddressBytes);

    std::vector<std::uint8_t> sent;
    const auto key = keyOf (7);
    SessionMessage::writeComputers (sent, { SessionMessage::Type::computers, hubToken, 1 }, decoded.computers, key);
    SessionMessage::Decoded received;
    expect (SessionMessage::read (sent.data(), sent.size(), key, received) && received.computers == decoded.computers);
}

void readMessage (const std::vector<std::uint8_t>& message, const SipHash::Key& key)
{
    SessionMessage::Decoded decoded;

    if (! SessionMessage::read (message.data(), message.size(), key, decoded))
        return;

    const auto now = Clock::now();

    switch (decoded.header.type)
    {
        case SessionMessage::Type::entries: applyEntries (decoded, now); break;
        case SessionMessage::Type::registry: applyRegistry (decoded, now); break;
        case SessionMessage::Type::computers: applyComputers (decoded); break;

        case SessionMessage::Type::relay: expectRelayWithin (decoded, message, SessionMessage::maxRelayedBytes); break;

        case SessionMessage::Type::admRelay:
            expect (decoded.relayedPort != 0);
            expectRelayWithin (decoded, message, SessionMessage::maxAdmRelayedBytes);
            break;

        case SessionMessage::Type::allocate:
        case SessionMessage::Type::allocated:
        case SessionMessage::Type::leaving:
        case SessionMessage::Type::asked:
            break;
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;

    // The first byte says how the rest arrives.
    const auto form = data[0] % 3;
    const auto* body = data + 1;
    const auto bodySize = size - 1;
    const auto key = keyOf (0x5a);

    if (form == 0)
    {
        const auto message = signedWith (key, body, bodySize);
        readMessage (message, key);

        // The same message under any other key reads as nothing.
        SessionMessage::Decoded decoded;
        expect (! SessionMessage::read (message.data(), message.size(), keyOf (0xa5), decoded));
    }
    else if (form == 1)
    {
        readMessage (std::vector<std::uint8_t> (body, body + bodySize), key);
    }
    else if (const auto record = HubRecord::fromText (std::string (reinterpret_cast<const char*> (body), bodySize)))
    {
        const auto again = HubRecord::fromText (record->toText());
        expect (again && again->epoch == record->epoch && again->token == record->token && again->port == record->port
                && again->processId == record->processId && again->key == record->key);
    }

    return 0;
}
