/*
 * Checks the byte format of SessionMessage from both sides: what the writers produce reads back
 * the same, and the reader refuses what breaks a limit. Small builders make one known message of a
 * kind, all signed with the same key. The tests of refusal then change bytes at offsets worked out
 * from those builders' contents and sign the result again, so that the content is judged and not
 * the tag. A change to what a builder puts in, or to the order of fields, therefore moves the
 * offsets too.
 */
#include "session/SessionMessage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

using namespace cmachine;

namespace
{
using Type = SessionMessage::Type;

// One fixed key for writing, signing again and reading, so a tag fails only where a test makes it
// fail.
SipHash::Key sessionKey()
{
    SipHash::Key key {};
    key.fill (0x5a);
    return key;
}

// The fields hold different values, so two that were swapped in writing or reading would show. The
// flags for pair and OSC are both on, which lets a test add an unknown third bit to them.
InstanceRecord vocals()
{
    InstanceRecord record;
    record.objectNumber = 12;
    record.layerNumber = 3;
    record.position = { 0.25f, 0.75f, 0.5f };
    record.partner = { 0.1f, 0.2f, 0.3f };
    record.pairOn = true;
    record.oscOn = true;
    record.millisecondsSinceReport = 1500;
    record.trackName = "Vocals";
    return record;
}

// The offsets used further down count on exactly one address in each of the two filters and one
// instance. With a second source, the first instance would start four bytes later.
SessionMessage::Entries entriesOfOne()
{
    SessionMessage::Entries entries;
    entries.processId = 4242;
    entries.oldestPendingAllocation = 3;
    entries.sources.add (0x0100000a);
    // A flag beside the list of addresses, not an address itself, so the count of sources stays at
    // one.
    entries.sources.acceptLoopback();
    entries.instances = { vocals() };
    entries.adm.port = 4002;
    entries.adm.holdsPort = true;
    entries.adm.sources.add (0x0200000a);
    entries.adm.sources.acceptLoopback();
    return entries;
}

std::vector<std::uint8_t> written (const SessionMessage::Entries& entries)
{
    std::vector<std::uint8_t> out;
    SessionMessage::writeEntries (out, { Type::entries, 77, 9 }, entries, sessionKey());
    return out;
}

/** Signs the bytes again after a change, as a peer that has the key would. */
void resign (std::vector<std::uint8_t>& bytes)
{
    // Cuts off the old tag, hashes what is left and appends the new tag with its lowest byte
    // first. A tag of 0x0102030405060708 would end up as 08 07 06 05 04 03 02 01. The bytes must
    // hold at least a tag, or the new size would wrap round.
    bytes.resize (bytes.size() - SipHash::tagSize);
    const auto tag = SipHash::of (sessionKey(), bytes.data(), bytes.size());

    for (int index = 0; index < 8; ++index)
        bytes.push_back (static_cast<std::uint8_t> (tag >> (8 * index)));
}

// Tells just whether the reader accepts the bytes; what it decoded is thrown away.
bool reads (const std::vector<std::uint8_t>& bytes)
{
    SessionMessage::Decoded decoded;
    return SessionMessage::read (bytes.data(), bytes.size(), sessionKey(), decoded);
}

ComputerRecord stage()
{
    ComputerRecord computer { "stage", "10.0.0.7", {} };
    computer.session.revision = 1700000000;
    computer.session.setDriven (1, true);
    computer.session.setDriven (9, true);
    computer.session.setDriven (128, true);
    return computer;
}

// The same name as the writer of entries above, chosen by the argument's type. A braced list of
// ComputerRecord ends up here.
std::vector<std::uint8_t> written (const std::vector<ComputerRecord>& computers)
{
    std::vector<std::uint8_t> out;
    SessionMessage::writeComputers (out, { Type::computers, 1, 6 }, computers, sessionKey());
    return out;
}

// Where the first computer's fields start in a computers message.
constexpr std::size_t firstComputer = SessionMessage::headerSize + 1;

// Where the first instance's fields start in an entries message of entriesOfOne().
constexpr std::size_t firstInstance = SessionMessage::headerSize + 4 + 4 + 1 + 1 + 4 + 2;
// How far before the end its ADM-OSC input starts: port, count, flags, one address, and the tag.
constexpr std::size_t admInputFromEnd = 2 + 1 + 1 + 4 + SipHash::tagSize;
} // namespace

TEST (SessionMessage, EveryKindReadsBackAsWritten)
{
    // Used for all the reads of this test, so each of them must leave its own result in place of
    // the last one's. The same goes for out and the writers.
    SessionMessage::Decoded decoded;
    const auto entries = written (entriesOfOne());
    ASSERT_TRUE (SessionMessage::read (entries.data(), entries.size(), sessionKey(), decoded));
    EXPECT_EQ (decoded.header.type, Type::entries);
    EXPECT_EQ (decoded.header.sender, 77u);
    EXPECT_EQ (decoded.header.sequence, 9u);
    EXPECT_EQ (decoded.entries.processId, 4242u);
    EXPECT_EQ (decoded.entries.oldestPendingAllocation, 3u);
    EXPECT_EQ (decoded.entries.sources, entriesOfOne().sources);
    ASSERT_EQ (decoded.entries.instances.size(), 1u);
    // Compares what an editor would show; the time since the last report is checked by itself on
    // the next line.
    EXPECT_TRUE (decoded.entries.instances[0].showsLike (vocals()));
    EXPECT_EQ (decoded.entries.instances[0].millisecondsSinceReport, 1500);
    EXPECT_EQ (decoded.entries.adm, entriesOfOne().adm);

    SessionMessage::Registry registry;
    registry.revision = 31;
    registry.reportPortHeld = true;
    // The first process has two instances and an ADM-OSC input, the second has neither. The reader
    // must find the start of the second after a first of variable length, and must not carry
    // anything over from it.
    registry.processes = { { 77, 4242, 40001, { vocals(), vocals() }, entriesOfOne().adm }, { 78, 4343, 40002, {}, {} } };
    std::vector<std::uint8_t> out;
    SessionMessage::writeRegistry (out, { Type::registry, 1, 2 }, registry, sessionKey());
    ASSERT_TRUE (SessionMessage::read (out.data(), out.size(), sessionKey(), decoded));
    EXPECT_EQ (decoded.header.type, Type::registry);
    EXPECT_EQ (decoded.registry.revision, 31u);
    EXPECT_TRUE (decoded.registry.reportPortHeld);
    ASSERT_EQ (decoded.registry.processes.size(), 2u);
    EXPECT_EQ (decoded.registry.processes[0].port, 40001);
    EXPECT_EQ (decoded.registry.processes[0].instances.size(), 2u);
    EXPECT_EQ (decoded.registry.processes[1].processId, 4343u);
    EXPECT_EQ (decoded.registry.processes[0].adm, entriesOfOne().adm);
    EXPECT_EQ (decoded.registry.processes[1].adm, AdmInput {});

    SessionMessage::writeAllocation (out, { Type::allocated, 1, 3 }, { 5, 17 }, sessionKey());
    ASSERT_TRUE (SessionMessage::read (out.data(), out.size(), sessionKey(), decoded));
    EXPECT_EQ (decoded.header.type, Type::allocated);
    EXPECT_EQ (decoded.allocation.index, 5u);
    EXPECT_EQ (decoded.allocation.number, 17);

    const std::uint8_t report[] = { '/', 'c', 'm', 0 };
    // A relay is built in steps: begin, add datagrams while they fit, then finish, which adds the
    // header's details and the tag. It can't be read before that last step.
    SessionMessage::beginRelay (out);
    ASSERT_TRUE (SessionMessage::addRelayed (out, { report, sizeof (report), 0x0100000a }));
    // The same bytes but only two of the four, so the reader has to keep a size for each datagram.
    ASSERT_TRUE (SessionMessage::addRelayed (out, { report, 2, 0x0200000a }));
    SessionMessage::finishRelay (out, { Type::relay, 1, 4 }, sessionKey());
    ASSERT_TRUE (SessionMessage::read (out.data(), out.size(), sessionKey(), decoded));
    ASSERT_EQ (decoded.relayed.size(), 2u);
    EXPECT_EQ (decoded.relayed[0].source, 0x0100000au);
    EXPECT_EQ (decoded.relayed[0].size, sizeof (report));
    EXPECT_EQ (std::memcmp (decoded.relayed[0].data, report, sizeof (report)), 0);
    EXPECT_EQ (decoded.relayed[1].size, 2u);

    SessionMessage::beginAdmRelay (out, 4002);
    // The larger limit is passed explicitly; without it addRelayed applies the smaller one meant
    // for the renderer's reports.
    ASSERT_TRUE (SessionMessage::addRelayed (out, { report, sizeof (report), 0x0300000a }, SessionMessage::maxAdmRelayedBytes));
    SessionMessage::finishRelay (out, { Type::admRelay, 1, 5 }, sessionKey());
    ASSERT_TRUE (SessionMessage::read (out.data(), out.size(), sessionKey(), decoded));
    EXPECT_EQ (decoded.header.type, Type::admRelay);
    EXPECT_EQ (decoded.relayedPort, 4002);
    ASSERT_EQ (decoded.relayed.size(), 1u);
    EXPECT_EQ (decoded.relayed[0].source, 0x0300000au);
    EXPECT_EQ (std::memcmp (decoded.relayed[0].data, report, sizeof (report)), 0);

    const auto computers = written ({ stage(), ComputerRecord { "edit", "fe80::1", {} } });
    ASSERT_TRUE (SessionMessage::read (computers.data(), computers.size(), sessionKey(), decoded));
    EXPECT_EQ (decoded.header.type, Type::computers);
    ASSERT_EQ (decoded.computers.size(), 2u);
    EXPECT_TRUE (decoded.computers[0] == stage());
    EXPECT_EQ (decoded.computers[1].address, "fe80::1");
    // The second computer was given no driven objects, and none of the first one's may appear in
    // it; 0 stands for none.
    EXPECT_EQ (decoded.computers[1].session.highestDriven(), 0);

    // These two kinds have no body, so a header and a tag make the whole message.
    for (const auto bare : { Type::leaving, Type::asked })
    {
        SessionMessage::writeBare (out, { bare, 1, 5 }, sessionKey());
        ASSERT_TRUE (SessionMessage::read (out.data(), out.size(), sessionKey(), decoded));
        EXPECT_EQ (decoded.header.type, bare);
    }
}

// The offsets follow the layout of an instance: numbers in the first 4 bytes, six floats up to
// byte 28, the flags at 28, the time since a report at 29 to 32, the name's length at 33 and its
// text from 34. The count of instances is the two bytes before, lowest first, so setting the
// second of them to 1 turns 1 into 257.
TEST (SessionMessage, RefusesAMessageThatIsNotWholeSignedAndWithinItsLimits)
{
    // Each change is signed again, as by a peer that has the key: what the
    // reader refuses, it refuses for what the message says, not for its tag.
    const struct
    {
        const char* what;
        std::function<void (std::vector<std::uint8_t>&)> change;
        // False for the first two cases, where the tag itself has to catch the change. Signing
        // those again would make them valid or hide what they test.
        bool resigned;
    } cases[] = {
        { "a tag of another key", [] (auto& bytes) { bytes.back() ^= 1; }, false },
        { "a byte changed after signing", [] (auto& bytes) { bytes[firstInstance] ^= 1; }, false },
        { "cut short", [] (auto& bytes) { bytes.erase (bytes.end() - 12, bytes.end() - 8); }, true },
        { "bytes after the body", [] (auto& bytes) { bytes.insert (bytes.end() - 8, 0); }, true },
        { "another magic", [] (auto& bytes) { bytes[3] = '2'; }, true },
        { "an unknown type", [] (auto& bytes) { bytes[4] = 10; }, true },
        { "padding that is not zero", [] (auto& bytes) { bytes[6] = 1; }, true },
        { "more sources than a filter holds", [] (auto& bytes) { bytes[SessionMessage::headerSize + 8] = 33; }, true },
        { "an unknown source flag", [] (auto& bytes) { bytes[SessionMessage::headerSize + 9] = 2; }, true },
        { "more instances than are there", [] (auto& bytes) { bytes[firstInstance - 2] = 2; }, true },
        { "more instances than a process may have", [] (auto& bytes) { bytes[firstInstance - 1] = 1; }, true },
        { "a position that is not a number",
          [] (auto& bytes) {
              const auto nan = std::numeric_limits<float>::quiet_NaN();
              // Copied byte by byte, as this place in the message need not be aligned for a float.
              std::memcpy (&bytes[firstInstance + 4], &nan, sizeof (nan));
          },
          true },
        { "an unknown instance flag", [] (auto& bytes) { bytes[firstInstance + 28] |= 4; }, true },
        { "a time since a report below none", [] (auto& bytes) { bytes[firstInstance + 32] = 0xff; }, true },
        { "a name longer than it may be", [] (auto& bytes) { bytes[firstInstance + 33] = 65; }, true },
        { "a name that is no UTF-8", [] (auto& bytes) { bytes[firstInstance + 34] = 0xc3; }, true },
        { "an input that holds no port", [] (auto& bytes) { bytes[bytes.size() - admInputFromEnd] = bytes[bytes.size() - admInputFromEnd + 1] = 0; }, true },
        { "more ADM-OSC sources than a filter holds", [] (auto& bytes) { bytes[bytes.size() - admInputFromEnd + 2] = 33; }, true },
        { "an unknown ADM-OSC input flag", [] (auto& bytes) { bytes[bytes.size() - admInputFromEnd + 3] |= 4; }, true },
    };

    // The unchanged message must be accepted first, or the refusals below would prove nothing
    // about the changes.
    ASSERT_TRUE (reads (written (entriesOfOne())));

    for (const auto& test : cases)
    {
        // Built afresh for each case, so a change never adds to the one before it.
        auto bytes = written (entriesOfOne());
        test.change (bytes);

        if (test.resigned)
            resign (bytes);

        EXPECT_FALSE (reads (bytes)) << test.what;
    }
}

TEST (SessionMessage, RefusesOtherComputersBeyondTheirLimits)
{
    // The first computer's name is at firstComputer, its address five bytes on.
    constexpr auto address = firstComputer + 1 + 5;
    // In these cases address is the place of the address's length: one byte for the name's length
    // and five for "stage" come before it. Its first character is therefore at address + 1, and
    // the number of computers is the byte just before firstComputer.
    const struct
    {
        const char* what;
        std::function<void (std::vector<std::uint8_t>&)> change;
    } cases[] = {
        { "more computers than are there", [] (auto& bytes) { bytes[firstComputer - 1] = 2; } },
        { "more computers than are kept", [] (auto& bytes) { bytes[firstComputer - 1] = 17; } },
        { "a name longer than it may be", [] (auto& bytes) { bytes[firstComputer] = 64; } },
        { "a name that is no UTF-8", [] (auto& bytes) { bytes[firstComputer + 1] = 0xc3; } },
        { "an address longer than any", [] (auto& bytes) { bytes[address] = 48; } },
        { "an address with a space", [] (auto& bytes) { bytes[address + 1] = ' '; } },
        { "an address with a control character", [] (auto& bytes) { bytes[address + 1] = '\n'; } },
        { "the objects cut short", [] (auto& bytes) { bytes.erase (bytes.end() - 9); } },
    };

    ASSERT_TRUE (reads (written ({ stage() })));

    for (const auto& test : cases)
    {
        auto bytes = written ({ stage() });
        test.change (bytes);
        // All of these are signed again, so the limits have to refuse them and the tag can't.
        resign (bytes);
        EXPECT_FALSE (reads (bytes)) << test.what;
    }

    // What the writer cannot send whole it leaves out, or sends empty.
    auto squatter = stage();
    // The space at the end makes it an address the reader would refuse, and with it the whole
    // message. The writer therefore drops this computer entirely.
    squatter.address = "10.0.0.8 ";
    auto broken = stage();
    // The byte 0xff occurs in no valid UTF-8. A name is less essential than an address, so the
    // computer stays in the list without it.
    broken.name = "\xff\xfe";
    std::vector<ComputerRecord> many (SessionMessage::maxComputers + 3, stage());
    // Put in front, so both are looked at before the limit is reached. Of the maxComputers + 5
    // records the first is dropped, the broken one takes place 0 and copies of stage fill the
    // rest.
    many.insert (many.begin(), { squatter, broken });
    SessionMessage::Decoded decoded;
    const auto bytes = written (many);
    ASSERT_TRUE (SessionMessage::read (bytes.data(), bytes.size(), sessionKey(), decoded));
    ASSERT_EQ (decoded.computers.size(), SessionMessage::maxComputers) << "no address that is no text, and no more than are kept";
    EXPECT_EQ (decoded.computers[0].name, "") << "a name that is no UTF-8 goes empty";
    EXPECT_EQ (decoded.computers[1].name, "stage");
}

TEST (SessionMessage, RefusesARegistryThatNamesAProcessTwice)
{
    SessionMessage::Registry registry;
    // The first and the third share the token 77 but differ in process id and port, so it is the
    // token that must be unique.
    registry.processes = { { 77, 1, 40001, { vocals() }, {} }, { 78, 2, 40002, {}, {} }, { 77, 3, 40003, {}, {} } };
    std::vector<std::uint8_t> out;
    SessionMessage::writeRegistry (out, { Type::registry, 1, 2 }, registry, sessionKey());
    EXPECT_FALSE (reads (out));

    // Without the third entry the same registry is accepted, which shows that nothing else in it
    // was at fault.
    registry.processes.pop_back();
    SessionMessage::writeRegistry (out, { Type::registry, 1, 2 }, registry, sessionKey());
    EXPECT_TRUE (reads (out));
}

TEST (SessionMessage, KeepsToItsLimitsWhenWriting)
{
    auto entries = entriesOfOne();
    // A name may have 64 bytes. The 60 letters and two of the accented characters make exactly 64;
    // the third would need bytes 65 and 66 and is left out whole.
    entries.instances[0].trackName = std::string (60, 'a') + "\xc3\xa9\xc3\xa9\xc3\xa9"; // 66 bytes, é at 60, 62, 64
    entries.instances[0].position[1] = 1.5f;
    // The value is an element of the vector being resized, which the standard library allows. The
    // added instances are copies with the long name and the position of 1.5, so the limits are met
    // by all of them.
    entries.instances.resize (SessionMessage::maxInstancesPerProcess + 10, entries.instances[0]);

    SessionMessage::Decoded decoded;
    const auto bytes = written (entries);
    ASSERT_TRUE (SessionMessage::read (bytes.data(), bytes.size(), sessionKey(), decoded));
    EXPECT_EQ (decoded.entries.instances.size(), SessionMessage::maxInstancesPerProcess) << "the rest are left out";
    EXPECT_EQ (decoded.entries.instances[0].trackName, std::string (60, 'a') + "\xc3\xa9\xc3\xa9") << "cut before the character that would not fit";
    EXPECT_EQ (decoded.entries.instances[0].position[1], 1.0f) << "positions are read within 0..1";

    auto broken = entriesOfOne();
    broken.instances[0].trackName = "\xff\xfe";
    const auto withBrokenName = written (broken);
    ASSERT_TRUE (SessionMessage::read (withBrokenName.data(), withBrokenName.size(), sessionKey(), decoded));
    EXPECT_EQ (decoded.entries.instances[0].trackName, "") << "a name that is no UTF-8 goes empty, not the whole message";

    auto off = entriesOfOne();
    // The flag for holding the port and the sources are still set here. The writer has to leave
    // them out, because the reader refuses an input that names no port but has other contents.
    off.adm.port = 0;
    const auto withoutPort = written (off);
    ASSERT_TRUE (SessionMessage::read (withoutPort.data(), withoutPort.size(), sessionKey(), decoded));
    EXPECT_EQ (decoded.entries.adm, AdmInput {}) << "an input without a port holds nothing and hears nobody";
}

TEST (SessionMessage, ARelayTakesWhatFitsAndNothingLargerThanAReport)
{
    std::vector<std::uint8_t> out;
    SessionMessage::beginRelay (out);
    const std::vector<std::uint8_t> tooLarge (SessionMessage::maxRelayedBytes + 1, 0);
    // One byte above the limit is refused even though the message is still empty and has room.
    EXPECT_FALSE (SessionMessage::addRelayed (out, { tooLarge.data(), tooLarge.size(), 1 }));

    const std::vector<std::uint8_t> large (SessionMessage::maxRelayedBytes, 0);
    std::size_t added = 0;

    // Ends with the first datagram that no longer fits. The refused one must leave the message as
    // it was, since it is finished and read afterwards.
    while (SessionMessage::addRelayed (out, { large.data(), large.size(), 1 }))
        ++added;

    // The division rounds down, and what it leaves over has to be enough for the header, the tag
    // and the details kept with each datagram.
    EXPECT_EQ (added, SessionMessage::maxSize / SessionMessage::maxRelayedBytes);
    EXPECT_EQ (SessionMessage::relayedCount (out), added);
    SessionMessage::finishRelay (out, { Type::relay, 1, 1 }, sessionKey());
    EXPECT_LE (out.size(), SessionMessage::maxSize);

    SessionMessage::Decoded decoded;
    ASSERT_TRUE (SessionMessage::read (out.data(), out.size(), sessionKey(), decoded));
    EXPECT_EQ (decoded.relayed.size(), added);

    // Starts over in the buffer of the finished relay, so nothing of the earlier datagrams may
    // count here.
    SessionMessage::beginRelay (out);
    const std::uint8_t small[] = { 1 };
    added = 0;

    while (SessionMessage::addRelayed (out, { small, 1, 1 }))
        ++added;

    // With datagrams of one byte the limit on their number is reached before the message is full,
    // so this checks the other of the two reasons to stop.
    EXPECT_EQ (added, SessionMessage::maxRelayedDatagrams);
}

TEST (SessionMessage, AnAdmRelayNamesItsPortAndTakesADatagramAsLargeAsOneMessageHolds)
{
    std::vector<std::uint8_t> out;
    SessionMessage::beginAdmRelay (out, 4002);
    const std::vector<std::uint8_t> tooLarge (SessionMessage::maxAdmRelayedBytes + 1, 0);
    // This limit is the larger one, passed by the caller, and is tested from just above here and
    // exactly at it below.
    EXPECT_FALSE (SessionMessage::addRelayed (out, { tooLarge.data(), tooLarge.size(), 1 }, SessionMessage::maxAdmRelayedBytes));

    const std::vector<std::uint8_t> largest (SessionMessage::maxAdmRelayedBytes, 0);
    ASSERT_TRUE (SessionMessage::addRelayed (out, { largest.data(), largest.size(), 1 }, SessionMessage::maxAdmRelayedBytes));
    EXPECT_FALSE (SessionMessage::addRelayed (out, { largest.data(), 1, 1 }, SessionMessage::maxAdmRelayedBytes)) << "the message is full";
    SessionMessage::finishRelay (out, { Type::admRelay, 1, 1 }, sessionKey());
    // One datagram of the largest size fills the message to the last byte, tag included. So
    // addRelayed must keep the tag's place free although it is written later.
    EXPECT_EQ (out.size(), SessionMessage::maxSize);

    SessionMessage::Decoded decoded;
    ASSERT_TRUE (SessionMessage::read (out.data(), out.size(), sessionKey(), decoded));
    ASSERT_EQ (decoded.relayed.size(), 1u);
    EXPECT_EQ (decoded.relayed[0].size, largest.size());

    // As large a datagram in a relay of the renderer's is refused whole.
    auto asReport = out;
    // Makes a renderer's relay of the same bytes by changing the type in the header; the port
    // still has to go, as that kind has none.
    asReport[4] = static_cast<std::uint8_t> (Type::relay);
    // The port is the two bytes after the first two of the body. Once it is removed the layout is
    // that of an ordinary relay, and the size of its datagram is what the reader objects to.
    asReport.erase (asReport.begin() + SessionMessage::headerSize + 2, asReport.begin() + SessionMessage::headerSize + 4);
    resign (asReport);
    EXPECT_FALSE (reads (asReport));

    // Four bytes of data are well within the limit, so the port of 0 is the one thing wrong with
    // this message.
    SessionMessage::beginAdmRelay (out, 0);
    SessionMessage::addRelayed (out, { largest.data(), 4, 1 }, SessionMessage::maxAdmRelayedBytes);
    SessionMessage::finishRelay (out, { Type::admRelay, 1, 2 }, sessionKey());
    EXPECT_FALSE (reads (out)) << "no port";
}

TEST (SessionMessage, TheHubHintIsExactlyItsBytes)
{
    const auto& hint = SessionMessage::hubHint;
    EXPECT_TRUE (SessionMessage::isHubHint (hint.data(), hint.size()));
    // One byte short must not pass as a hint, so the length is compared as well as the content.
    EXPECT_FALSE (SessionMessage::isHubHint (hint.data(), hint.size() - 1));

    auto other = hint;
    // A single changed byte, with the length kept, is enough for it to be something else.
    other[7] = '!';
    EXPECT_FALSE (SessionMessage::isHubHint (other.data(), other.size()));

    SessionMessage::Decoded decoded;
    EXPECT_FALSE (SessionMessage::read (hint.data(), hint.size(), sessionKey(), decoded)) << "a hint is no message";
}
