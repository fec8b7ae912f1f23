/*
 * Turns a received DNS message into printed lines or record callbacks. The reading functions check
 * the header, step over the questions, then walk the records by offset: skipName finds the fixed
 * fields, readRecordFields checks that they and their data lie within the message, and the data
 * length gives the next record's start. Printing decodes record data only after that check. A
 * record cut short ends the walk, since no later start can be known, but what was already printed
 * or visited stands.
 */
#include "discovery/ReplyParser.h"

#include "discovery/DnsName.h"
#include "discovery/MdnsMessages.h"

#ifdef _WIN32
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <sys/socket.h>
#endif

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>

namespace cmachine
{
namespace
{
// Six 16-bit fields, the ones readHeader reads at offsets 0 to 10.
constexpr std::size_t headerSize = 12;
// Type (2 bytes), class (2), time to live (4) and data length (2).
constexpr std::size_t fixedRecordFields = 10;
// Includes the terminating zero, so an emitted line has at most 999 characters.
constexpr std::size_t lineCapacity = 1000;
// Limits the lines one TXT record can produce; strings that name no attribute do not count towards
// it.
constexpr int maxTxtAttributes = 128;

enum class Section
{
    answer = 1,
    authority = 2,
    additional = 3
};

using Record = ReceivedRecord;

/** Everything a record line starts with. */
struct LineStart
{
    // Borrowed from the caller, so a LineStart must not outlive the printRecord call that builds
    // it; the owner name is decoded afresh and therefore held by value.
    std::string_view sender;
    const char* section;
    std::string owner;
};

const char* sectionWord (Section section)
{
    switch (section)
    {
        case Section::answer: return "answer";
        case Section::authority: return "authority";
        case Section::additional: break;
    }

    return "additional";
}

// The "%.*s" precision has to be an int, and it lets a view be printed that has no terminating
// zero.
int printedLength (std::string_view text) { return static_cast<int> (text.size()); }

/** Lines are composed in a fixed buffer and cut to fit, like every line of the engine. */
template <typename... Args>
void emitFormatted (const LineEmitter& emit, const char* format, Args... args)
{
    std::array<char, lineCapacity> line {};
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#endif
    const auto written = std::snprintf (line.data(), line.size(), format, args...);
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

    // snprintf returns the length the whole line would have needed, so a 1200-character line is
    // cut to the 999 that were stored. A negative result means a formatting error and emits
    // nothing.
    if (written > 0)
        emit (std::string (line.data(), std::min (static_cast<std::size_t> (written), line.size() - 1)));
}

std::string addressText (int family, const std::uint8_t* bytes)
{
    // The longest IPv6 text fits with room to spare; if the conversion fails the result is an
    // empty string.
    std::array<char, 64> text {};
    return inet_ntop (family, bytes, text.data(), static_cast<socklen_t> (text.size())) != nullptr ? std::string (text.data()) : std::string();
}

std::string recordAddress (ByteView message, const Record& record, int family, std::size_t size)
{
    std::array<std::uint8_t, 16> bytes {};

    if (record.dataLength == size)
        std::copy (message.data + record.dataOffset, message.data + record.dataOffset + size, bytes.begin());

    return addressText (family, bytes.data());
}

// TXT data is a run of strings, each led by a length byte. For the six bytes 5, "rev=7" the length
// is 5, the text ends exactly at the record's end, and the line reads "TXT rev = 7".
void printTxtAttributes (ByteView message, const Record& record, const LineStart& start, const LineEmitter& emit)
{
    const auto end = record.dataOffset + record.dataLength;
    auto offset = record.dataOffset;
    int attributes = 0;

    while (offset < end && attributes < maxTxtAttributes)
    {
        const std::size_t length = message.u8 (offset);
        const auto text = offset + 1;

        // A string that claims to run past the record drops the rest of it; attributes already
        // printed stay.
        if (text + length > end)
            return;

        // Moved on before the string is examined, so that the continue below cannot read the same
        // string again.
        offset = text + length;
        std::size_t scanned = 0;

        // Stops at the first byte outside printable ASCII. The value is cut there, and if that
        // byte comes before the "=", the string names no attribute.
        while (scanned < length && message.u8 (text + scanned) >= 0x20 && message.u8 (text + scanned) <= 0x7E)
            ++scanned;

        const std::string_view printable (reinterpret_cast<const char*> (message.data + text), scanned);
        const auto equals = printable.find ('=');

        // A string without "=", or starting with it, names no attribute.
        if (equals == std::string_view::npos || equals == 0)
            continue;

        ++attributes;
        const auto name = escapeText (printable.substr (0, equals));
        const auto value = escapeText (printable.substr (equals + 1));

        if (value.empty())
            emitFormatted (emit, "%.*s : %s %.*s TXT %.*s\n", printedLength (start.sender), start.sender.data(), start.section,
                           printedLength (start.owner), start.owner.data(), printedLength (name), name.data());
        else
            emitFormatted (emit, "%.*s : %s %.*s TXT %.*s = %.*s\n", printedLength (start.sender), start.sender.data(),
                           start.section, printedLength (start.owner), start.owner.data(), printedLength (name), name.data(),
                           printedLength (value), value.data());
    }
}

// The record must come from readRecordFields on the same message, as the cases read its data by
// offset. Names are decoded against the whole message because compression pointers count from its
// start.
void printRecord (ByteView message, const Record& record, Section section, std::string_view sender, const LineEmitter& emit)
{
    const LineStart start { sender, sectionWord (section), decodeName (message, record.nameOffset) };
    const auto senderLength = printedLength (start.sender);
    const auto ownerLength = printedLength (start.owner);
    // Fits an int, as the length was read from a 16-bit field.
    const auto dataLength = static_cast<int> (record.dataLength);

    switch (record.type)
    {
        case typeA:
        {
            const auto address = recordAddress (message, record, AF_INET, 4);
            emitFormatted (emit, "%.*s : %s %.*s A %s\n", senderLength, sender.data(), start.section, ownerLength,
                           start.owner.data(), address.c_str());
            return;
        }
        case typeAAAA:
        {
            const auto address = recordAddress (message, record, AF_INET6, 16);
            emitFormatted (emit, "%.*s : %s %.*s AAAA %s\n", senderLength, sender.data(), start.section, ownerLength,
                           start.owner.data(), address.c_str());
            return;
        }
        case typePTR:
        {
            // Data under two bytes is not decoded and prints an empty target.
            const auto target = record.dataLength >= 2 ? decodeName (message, record.dataOffset) : std::string();
            emitFormatted (emit, "%.*s : %s %.*s PTR %.*s rclass 0x%x ttl %u length %d\n", senderLength, sender.data(),
                           start.section, ownerLength, start.owner.data(), printedLength (target), target.data(),
                           unsigned { record.recordClass }, unsigned { record.ttl }, dataLength);
            return;
        }
        case typeSRV:
        {
            // Priority, weight and port take two bytes each and the target starts at byte 6, so
            // anything below 8 bytes prints zeros and an empty target instead of reading beyond
            // the data.
            const bool complete = record.dataLength >= 8;
            const auto target = complete ? decodeName (message, record.dataOffset + 6) : std::string();
            const int priority = complete ? message.u16 (record.dataOffset) : 0;
            const int weight = complete ? message.u16 (record.dataOffset + 2) : 0;
            const int port = complete ? message.u16 (record.dataOffset + 4) : 0;
            emitFormatted (emit, "%.*s : %s %.*s SRV %.*s priority %d weight %d port %d ttl %u\n", senderLength,
                           sender.data(), start.section, ownerLength, start.owner.data(), printedLength (target),
                           target.data(), priority, weight, port, unsigned { record.ttl });
            return;
        }
        case typeTXT:
            printTxtAttributes (message, record, start, emit);
            return;
        default:
            // Other types are shown by number and length, with their data left undecoded.
            emitFormatted (emit, "%.*s : %s %.*s type %u rclass 0x%x ttl %u length %d\n", senderLength, sender.data(),
                           start.section, ownerLength, start.owner.data(), unsigned { record.type },
                           unsigned { record.recordClass }, unsigned { record.ttl }, dataLength);
            return;
    }
}

/** Reads the fixed fields after a record's name; nothing when the fields or
    the data they announce reach past the message. */
std::optional<Record> readRecordFields (ByteView message, std::size_t nameOffset, std::size_t fieldsOffset)
{
    if (! message.has (fieldsOffset, fixedRecordFields))
        return std::nullopt;

    Record record;
    record.nameOffset = nameOffset;
    record.type = message.u16 (fieldsOffset);
    record.recordClass = message.u16 (fieldsOffset + 2);
    record.ttl = message.u32 (fieldsOffset + 4);
    record.dataLength = message.u16 (fieldsOffset + 8);
    record.dataOffset = fieldsOffset + fixedRecordFields;

    // The announced length may be up to 65535 whatever the message holds, so it is checked before
    // anyone uses the data range.
    if (! message.has (record.dataOffset, record.dataLength))
        return std::nullopt;

    return record;
}

/** Prints count records from offset; returns the offset after them, or
    nothing when a record was cut short. */
std::optional<std::size_t> walkRecords (ByteView message, std::size_t offset, int count, Section section,
                                        std::string_view sender, const LineEmitter& emit, int& printed)
{
    for (int i = 0; i < count; ++i)
    {
        const auto fields = skipName (message, offset);

        if (! fields)
            return std::nullopt;

        const auto record = readRecordFields (message, offset, *fields);

        if (! record)
            return std::nullopt;

        printRecord (message, *record, section, sender, emit);
        // Counted through the reference, so the caller keeps the number of printed records even
        // when a later one is cut short and nothing is returned.
        ++printed;
        // Advances by the announced length, not by what printing decoded, so unknown or malformed
        // data is stepped over whole.
        offset = record->dataOffset + record->dataLength;
    }

    return offset;
}

// The counts are 16 bits on the wire but held as int, so that adding three of them (at most
// 196605) cannot wrap.
struct Header
{
    std::uint16_t id = 0;
    std::uint16_t flags = 0;
    int questions = 0;
    int answers = 0;
    int authorities = 0;
    int additionals = 0;
};

std::optional<Header> readHeader (ByteView message)
{
    if (! message.has (0, headerSize))
        return std::nullopt;

    return Header { message.u16 (0), message.u16 (2), message.u16 (4), message.u16 (6), message.u16 (8), message.u16 (10) };
}

/** Only a response to a standard query answers anything (QR set, opcode 0). */
bool isStandardResponse (std::uint16_t flags)
{
    // Masks with 0xF800: flags 0x8400 leave 0x8000 and pass, 0x9000 has an opcode and fails. The
    // response code in the low bits is not looked at.
    constexpr std::uint16_t responseBit = 0x8000;
    constexpr std::uint16_t opcodeBits = 0x7800;
    return (flags & (responseBit | opcodeBits)) == responseBit;
}

// Takes the count so far by value and returns the new total. Additional records are walked only if
// the authority section was complete, since they start where it ends.
int walkAuthorityAndAdditional (ByteView message, std::size_t offset, const Header& header, std::string_view sender,
                                const LineEmitter& emit, int printed)
{
    const auto next = walkRecords (message, offset, header.authorities, Section::authority, sender, emit, printed);

    if (next)
        walkRecords (message, *next, header.additionals, Section::additional, sender, emit, printed);

    return printed;
}
} // namespace

// The record handed over is a local of the loop, so a visitor that keeps it must copy it, and its
// offsets mean something only together with this message.
void visitResponseRecords (ByteView message, const std::function<void (const ReceivedRecord&)>& visit)
{
    const auto header = readHeader (message);

    if (! header || ! isStandardResponse (header->flags))
        return;

    std::size_t offset = headerSize;

    for (int i = 0; i < header->questions; ++i)
    {
        // A question is a name followed by type and class, four bytes without any data.
        const auto afterName = skipName (message, offset);

        if (! afterName || ! message.has (*afterName, 4))
            return;

        offset = *afterName + 4;
    }

    // The three sections follow each other in one format, so one loop covers them; the visitor is
    // not told which section a record is from.
    for (int i = 0; i < header->answers + header->authorities + header->additionals; ++i)
    {
        const auto fields = skipName (message, offset);
        const auto record = fields ? readRecordFields (message, offset, *fields) : std::nullopt;

        if (! record)
            return;

        visit (*record);
        offset = record->dataOffset + record->dataLength;
    }
}

int readQueryReplies (ByteView message, std::string_view sender, const LineEmitter& emit, std::uint16_t queryId)
{
    const auto header = readHeader (message);

    // The reply may repeat the one question asked or leave it out; more than one question rejects
    // it.
    if (! header || header->id != queryId || ! isStandardResponse (header->flags) || header->questions > 1)
        return 0;

    std::size_t offset = headerSize;

    if (header->questions == 1)
    {
        const auto afterName = skipName (message, offset);

        if (! afterName || ! message.has (*afterName, 4))
            return 0;

        offset = *afterName + 4;
    }

    // Starts at zero and is raised by walkRecords, so a cut answer section still returns what was
    // printed.
    int printed = 0;
    const auto next = walkRecords (message, offset, header->answers, Section::answer, sender, emit, printed);
    return next ? walkAuthorityAndAdditional (message, *next, *header, sender, emit, printed) : printed;
}

int readEnumerationReplies (ByteView message, std::string_view sender, const LineEmitter& emit)
{
    const auto header = readHeader (message);

    // Stricter than isStandardResponse: the flags must be exactly response plus authoritative
    // answer, so a truncated reply or one with an error code is refused.
    if (! header || header->id != 0 || header->flags != 0x8400)
        return 0;

    std::size_t offset = headerSize;

    for (int i = 0; i < header->questions; ++i)
    {
        const auto afterName = isEnumerationName (message, offset);

        // Any question other than the enumeration's PTR rejects the whole message. The mask drops
        // the top bit of the class, which mDNS uses as a flag, so 0x8001 counts as class 1.
        if (! afterName || ! message.has (*afterName, 4) || message.u16 (*afterName) != typePTR
            || (message.u16 (*afterName + 2) & 0x7FFF) != 1)
            return 0;

        offset = *afterName + 4;
    }

    int printed = 0;

    for (int i = 0; i < header->answers; ++i)
    {
        // Tested apart from skipName, which must also find the end of names that are not the
        // enumeration's, so that those answers can be stepped over unprinted.
        const bool namesEnumeration = isEnumerationName (message, offset).has_value();
        const auto fields = skipName (message, offset);
        const auto record = fields ? readRecordFields (message, offset, *fields) : std::nullopt;

        // The authority section cannot be located after a cut answer, so the walk ends with the
        // count so far.
        if (! record)
            return printed;

        if (namesEnumeration)
        {
            printRecord (message, *record, Section::answer, sender, emit);
            ++printed;
        }

        offset = record->dataOffset + record->dataLength;
    }

    return walkAuthorityAndAdditional (message, offset, *header, sender, emit, printed);
}
} // namespace cmachine
