#include "discovery/MdnsMessages.h"

#include "discovery/DnsName.h"

#include <algorithm>
#include <cstring>

namespace cmachine
{
namespace
{
constexpr std::string_view enumerationName = "_services._dns-sd._udp.local.";
constexpr std::size_t headerSize = 12;
constexpr std::uint16_t classIN = 0x0001;
constexpr std::uint16_t classUnicastOrFlush = 0x8001;
constexpr std::uint16_t flagsResponse = 0x8400;
constexpr std::uint16_t questionNameOffset = 12;

/** Appends big-endian fields to a message that may not grow past its capacity. */
class MessageWriter
{
public:
    explicit MessageWriter (std::size_t capacityToUse) : capacity (capacityToUse) {}

    void u16 (std::uint16_t value) { put ({ static_cast<std::uint8_t> (value >> 8), static_cast<std::uint8_t> (value) }); }

    void u32 (std::uint32_t value)
    {
        u16 (static_cast<std::uint16_t> (value >> 16));
        u16 (static_cast<std::uint16_t> (value & 0xFFFF));
    }

    void put (const std::vector<std::uint8_t>& bytes)
    {
        if (bytes.size() > room())
            failed = true;
        else
            message.insert (message.end(), bytes.begin(), bytes.end());
    }

    void pointer (std::uint16_t offset)
    {
        const auto bytes = writeNamePointer (offset);
        put ({ bytes[0], bytes[1] });
    }

    /** A name made of text's labels followed by a pointer, or a failure. */
    void nameWithPointer (std::string_view text, std::uint16_t target)
    {
        if (auto encoded = encodeNameWithPointer (text, room(), target))
            put (*encoded);
        else
            failed = true;
    }

    /** Starts a record: owner pointer, type, class, TTL; the data length follows
        once the data is written (finishRecord). */
    std::size_t beginRecord (std::uint16_t owner, std::uint16_t type, std::uint16_t recordClass, std::uint32_t ttl)
    {
        pointer (owner);
        u16 (type);
        u16 (recordClass);
        u32 (ttl);
        u16 (0);
        return message.size();
    }

    void finishRecord (std::size_t dataStart)
    {
        if (failed)
            return;

        const auto length = static_cast<std::uint16_t> (message.size() - dataStart);
        message[dataStart - 2] = static_cast<std::uint8_t> (length >> 8);
        message[dataStart - 1] = static_cast<std::uint8_t> (length & 0xFF);
    }

    std::uint16_t offset() const { return static_cast<std::uint16_t> (message.size()); }
    std::size_t room() const { return capacity - message.size(); }
    bool ok() const { return ! failed; }
    Message take() { return std::move (message); }

private:
    std::size_t capacity;
    Message message;
    bool failed = false;
};

void writeHeader (MessageWriter& writer, std::uint16_t id, std::uint16_t flags, std::uint16_t questions,
                  std::uint16_t answers, std::uint16_t additionals)
{
    writer.u16 (id);
    writer.u16 (flags);
    writer.u16 (questions);
    writer.u16 (answers);
    writer.u16 (0);
    writer.u16 (additionals);
}

/** An EDNS(0) OPT record whose padding option (RFC 7830) brings the message
    to paddedSize bytes, or as near as the record allows. */
void writePadding (MessageWriter& writer, std::size_t paddedSize)
{
    constexpr std::uint16_t typeOPT = 41;
    constexpr std::uint16_t optionPadding = 12;
    // The largest answer the querier accepts is the one a querier without
    // EDNS(0) accepts: padding asks for no larger answers.
    constexpr std::uint16_t payloadSize = 512;
    constexpr std::size_t recordSize = 1 + 10 + 4;

    const auto unpadded = writer.offset() + recordSize;
    const auto padding = static_cast<std::uint16_t> (unpadded < paddedSize ? paddedSize - unpadded : 0);
    writer.put ({ 0 });
    writer.u16 (typeOPT);
    writer.u16 (payloadSize);
    writer.u32 (0);
    writer.u16 (static_cast<std::uint16_t> (4 + padding));
    writer.u16 (optionPadding);
    writer.u16 (padding);
    writer.put (std::vector<std::uint8_t> (padding, 0));
}

/** A query for the name's PTR records, padded to the size of the largest
    answer when it asks as a legacy querier. */
Message queryForName (const EncodedName& encoded, std::uint16_t queryId, std::uint16_t questionClass, bool padToAnswerSize)
{
    MessageWriter writer (maxMessageSize);
    writeHeader (writer, queryId, 0, 1, 0, padToAnswerSize ? 1 : 0);
    writer.put (encoded);
    writer.u16 (typePTR);
    writer.u16 (questionClass);

    if (padToAnswerSize)
        writePadding (writer, maxAnswerSize);

    return writer.take();
}

/** The instance's SRV target points at the last label of the type, so the
    type must end in "local" followed by the root label. */
bool endsInLocalLabel (const EncodedName& type)
{
    static const std::vector<std::uint8_t> local { 5, 'l', 'o', 'c', 'a', 'l', 0 };
    return type.size() >= local.size() && std::equal (local.begin(), local.end(), type.end() - 7);
}

std::uint16_t questionCount (const AnswerForm& form) { return form.destination == AnswerDestination::legacyQuerier ? 1 : 0; }

/** The answer's PTR record up to its data: for a legacy querier after its
    question repeated, the record's owner a pointer to the question's name;
    otherwise the owner written out. Returns where the record's data starts. */
std::size_t beginPtrAnswer (MessageWriter& writer, const EncodedName& owner, const AnswerForm& form, std::uint32_t ttl)
{
    writer.put (owner);

    if (form.destination == AnswerDestination::legacyQuerier)
    {
        writer.u16 (typePTR);
        writer.u16 (form.questionClass);
        return writer.beginRecord (questionNameOffset, typePTR, classIN, ttl);
    }

    writer.u16 (typePTR);
    writer.u16 (classIN);
    writer.u32 (ttl);
    writer.u16 (0);
    return writer.offset();
}

struct Offsets
{
    std::uint16_t instance = 0;
    std::uint16_t target = 0;
};

void writeHostRecords (MessageWriter& writer, const ServiceRecord& record, Offsets& offsets, std::uint16_t hostClass,
                       std::uint32_t ttl, std::uint16_t localLabel, const std::vector<std::string>& txt)
{
    auto data = writer.beginRecord (offsets.instance, typeSRV, hostClass, ttl);
    writer.u16 (0);
    writer.u16 (0);
    writer.u16 (record.port);
    offsets.target = writer.offset();
    writer.nameWithPointer (record.hostName, localLabel);
    writer.finishRecord (data);

    if (record.ipv4Address != 0)
    {
        data = writer.beginRecord (offsets.target, typeA, hostClass, ttl);
        std::vector<std::uint8_t> bytes (4);
        std::memcpy (bytes.data(), &record.ipv4Address, bytes.size());
        writer.put (bytes);
        writer.finishRecord (data);
    }

    if (record.ipv6Address)
    {
        data = writer.beginRecord (offsets.target, typeAAAA, hostClass, ttl);
        writer.put ({ record.ipv6Address->begin(), record.ipv6Address->end() });
        writer.finishRecord (data);
    }

    data = writer.beginRecord (offsets.instance, typeTXT, hostClass, ttl);
    writer.put ({ 7, 'a', 's', 'd', 'f', '=', '1', 0 });

    // A TXT string holds at most 255 bytes (RFC 6763, section 6.1).
    for (const auto& text : txt)
    {
        const auto length = std::min<std::size_t> (text.size(), 255);
        writer.put ({ static_cast<std::uint8_t> (length) });
        writer.put (std::vector<std::uint8_t> (text.begin(), text.begin() + static_cast<std::ptrdiff_t> (length)));
    }

    writer.finishRecord (data);
}
} // namespace

Message enumerationQuery()
{
    const auto encoded = encodeName (enumerationName, maxMessageSize);
    return queryForName (*encoded, 0, classUnicastOrFlush, false);
}

std::optional<Message> browseQuery (std::string_view typeName, bool sentFromMdnsPort, std::uint16_t queryId)
{
    if (typeName.size() + 17 > maxMessageSize)
        return std::nullopt;

    const auto encoded = encodeName (typeName, maxMessageSize - 17);

    if (! encoded)
        return std::nullopt;

    return queryForName (*encoded, queryId, sentFromMdnsPort ? classIN : classUnicastOrFlush, ! sentFromMdnsPort);
}

std::optional<Message> writeServiceAnswer (const ServiceRecord& record, const AnswerForm& form)
{
    const bool toGroup = form.destination == AnswerDestination::group;
    const auto capacity = toGroup ? maxGroupAnswerSize : maxAnswerSize;

    if (record.hostName.size() + record.serviceType.size() + 44 > maxAnswerSize)
        return std::nullopt;

    const auto type = encodeName (record.serviceType, maxAnswerSize - headerSize);

    if (! type || ! endsInLocalLabel (*type))
        return std::nullopt;

    // The PTR record is shared by every instance of the type, so it never
    // claims to replace cached records; the host's own records do when they
    // go straight to an mDNS querier, but not on the group, and not towards a
    // legacy querier, which would not understand the bit.
    const auto hostClass = form.destination == AnswerDestination::querier ? classUnicastOrFlush : classIN;
    const std::uint32_t ttl = toGroup ? (form.goodbye ? 0 : 60) : 10;
    const auto additionals = static_cast<std::uint16_t> (2 + (record.ipv4Address != 0 ? 1 : 0) + (record.ipv6Address ? 1 : 0));
    const auto localLabel = static_cast<std::uint16_t> (questionNameOffset + type->size() - 7);

    MessageWriter writer (capacity);
    writeHeader (writer, toGroup ? 0 : form.queryId, flagsResponse, questionCount (form), 1, additionals);
    const auto data = beginPtrAnswer (writer, *type, form, ttl);

    Offsets offsets;
    offsets.instance = writer.offset();
    writer.nameWithPointer (record.hostName, questionNameOffset);
    writer.finishRecord (data);
    writeHostRecords (writer, record, offsets, hostClass, ttl, localLabel, toGroup ? record.groupTxt : std::vector<std::string> {});

    if (! writer.ok())
        return std::nullopt;

    return writer.take();
}

std::optional<Message> writeEnumerationAnswer (std::string_view serviceType, const AnswerForm& form)
{
    if (serviceType.size() + 78 > maxAnswerSize)
        return std::nullopt;

    const auto type = encodeName (serviceType, 200);

    if (! type)
        return std::nullopt;

    const bool legacy = form.destination == AnswerDestination::legacyQuerier;
    MessageWriter writer (maxAnswerSize);
    writeHeader (writer, legacy ? form.queryId : 0, flagsResponse, questionCount (form), 1, 0);
    const auto data = beginPtrAnswer (writer, *encodeName (enumerationName, maxMessageSize), form, 10);
    writer.put (*type);
    writer.finishRecord (data);
    writer.put ({ 0 });

    if (! writer.ok())
        return std::nullopt;

    return writer.take();
}
} // namespace cmachine
