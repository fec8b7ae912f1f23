// Feeds arbitrary TXT record data, as another computer's plug-in host would
// announce its session, through the path a browse takes: the reply printed
// as engine lines, the TXT lines matched, their attributes read as a session
// announcement, and the table of other computers fed with it. The sanitizers
// catch any read outside the data; the checks below catch output that breaks
// the carrier's own rules:
//   - every TXT line names the reply's real sender and the record's owner;
//   - a session read back from its own strings is the same session, in
//     strings that RFC 6763 allows (at most 255 bytes);
//   - whatever arrives, the table holds at most its bound of computers, each
//     named within its bound.

#include "discovery/DiscoveryLineMatcher.h"
#include "discovery/DnsName.h"
#include "discovery/OtherComputers.h"
#include "discovery/ReplyParser.h"
#include "discovery/SessionAnnouncement.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

using namespace cmachine;

namespace
{
constexpr const char* senderAddress = "192.168.1.20";
constexpr const char* senderEndpoint = "192.168.1.20:5353";
constexpr const char* owner = "live._cmplugin._udp.local.";

void expect (bool condition)
{
    if (! condition)
        std::abort();
}

/** A response whose one answer is a TXT record of live._cmplugin._udp.local. holding data. */
std::vector<std::uint8_t> replyWithTxt (const std::uint8_t* data, std::size_t size)
{
    std::vector<std::uint8_t> message { 0, 0, 0x84, 0, 0, 0, 0, 1, 0, 0, 0, 0 };

    for (const char* label : { "live", "_cmplugin", "_udp", "local" })
    {
        const std::string text (label);
        message.push_back (static_cast<std::uint8_t> (text.size()));
        message.insert (message.end(), text.begin(), text.end());
    }

    const auto length = static_cast<std::uint16_t> (size);
    message.insert (message.end(), { 0, 0, 16, 0, 1, 0, 0, 0, 120, static_cast<std::uint8_t> (length >> 8), static_cast<std::uint8_t> (length) });
    message.insert (message.end(), data, data + length);
    return message;
}

OtherComputers& table()
{
    static OtherComputers computers;
    return computers;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    if (size > 0xFFFF)
        return 0;

    const auto message = replyWithTxt (data, size);
    std::vector<SessionAnnouncement::Attribute> attributes;

    readQueryReplies (
        ByteView (message.data(), message.size()), senderEndpoint, [&] (const std::string& line) {
            const auto txt = DiscoveryLineMatcher::matchTxt (line);
            expect (txt.has_value() && txt->sender == senderAddress && txt->owner == owner);
            attributes.emplace_back (unescapeText (txt->key), txt->value ? std::optional (unescapeText (*txt->value)) : std::nullopt);
        },
        0);

    const auto session = SessionAnnouncement::fromTxt (attributes);

    if (session)
    {
        const auto strings = session->toTxtStrings();
        std::vector<SessionAnnouncement::Attribute> again;

        for (const auto& text : strings)
        {
            expect (text.size() <= 255);
            const auto equals = text.find ('=');
            again.emplace_back (text.substr (0, equals), text.substr (equals + 1));
        }

        expect (SessionAnnouncement::fromTxt (again) == session);

        // Each input another computer, as a neighbour that forges addresses would send.
        static std::uint32_t next = 0;
        const auto now = OtherComputers::Clock::now();
        table().announce (std::string (reinterpret_cast<const char*> (data), size), "10.0." + std::to_string (++next % 65536), *session,
                          size % 3 == 0 ? 0 : 120, size, now);
        const auto held = table().list (now);
        expect (held.size() <= OtherComputers::maxComputers);

        for (const auto& computer : held)
            expect (computer.name.size() <= OtherComputers::maxNameLength);
    }

    return 0;
}
