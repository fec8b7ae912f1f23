/*
 * Picks out of a response the TXT records owned by instances of one service type and splits their
 * data into keys and values. The visitor hands each record to a lambda whose early returns skip
 * that record only; attributesOf then reads the strings straight from the message bytes.
 */
#include "discovery/PeerSessionReader.h"

#include "discovery/DnsName.h"
#include "discovery/MdnsMessages.h"
#include "discovery/ReplyParser.h"

namespace cmachine
{
namespace
{
// The record's data must lie within the message, because strings are checked against the record's
// end only.
std::vector<SessionAnnouncement::Attribute> attributesOf (ByteView message, const ReceivedRecord& record)
{
    std::vector<SessionAnnouncement::Attribute> attributes;
    const auto end = record.dataOffset + record.dataLength;
    auto offset = record.dataOffset;

    while (offset < end && attributes.size() < maxPeerAttributes)
    {
        const std::size_t length = message.u8 (offset);
        const auto text = offset + 1;

        // A length that runs past the record ends the reading but keeps the earlier strings: in
        // data from 40 to 46, a length of 9 at 40 would reach 50.
        if (text + length > end)
            break;

        // Advances before the checks below, so that a skipped string cannot stall the loop.
        offset = text + length;
        const std::string bytes (reinterpret_cast<const char*> (message.data + text), length);
        const auto equals = bytes.find ('=');

        if (bytes.empty() || equals == 0)
            continue;

        // "a" has no value, "a=" has an empty one, and "a=b=c" is key a with value b=c.
        if (equals == std::string::npos)
            attributes.emplace_back (bytes, std::nullopt);
        else
            attributes.emplace_back (bytes.substr (0, equals), bytes.substr (equals + 1));
    }

    return attributes;
}
} // namespace

std::vector<PeerSession> readPeerSessions (ByteView message, std::string_view serviceType)
{
    std::vector<PeerSession> sessions;

    visitResponseRecords (message, [&] (const ReceivedRecord& record) {
        if (record.type != typeTXT || sessions.size() >= maxPeerSessions)
            return;

        // Dots inside a label are escaped, so the first dot ends the instance label.
        const auto owner = decodeName (message, record.nameOffset);
        const auto dot = owner.find ('.');

        if (dot == std::string::npos || dot == 0 || ! sameDnsName (owner.substr (dot + 1), serviceType))
            return;

        sessions.push_back ({ unescapeText (owner.substr (0, dot)), record.ttl, attributesOf (message, record), record.dataLength });
    });

    return sessions;
}
} // namespace cmachine
