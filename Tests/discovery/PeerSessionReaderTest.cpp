/*
 * Checks which TXT records of an mDNS message readPeerSessions turns into sessions, and how it
 * splits their strings into attributes. Each test lists owner names with their strings, response()
 * encodes them as one message, and read() hands the bytes to the reader with the plugin service
 * type.
 */
#include "MessageBytes.h"

#include "discovery/MdnsMessages.h"
#include "discovery/PeerSessionReader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace cmachine;

namespace
{
using Attributes = std::vector<SessionAnnouncement::Attribute>;

using Records = std::vector<std::pair<MessageBytes, std::vector<std::string>>>;

/** An owner name of dotted labels. */
MessageBytes owner (const std::string& dotted) { return MessageBytes().name (dotted); }

/** A response (or, with flags 0, a query) with one TXT record per owner, each holding the strings. */
std::vector<std::uint8_t> response (const Records& records, unsigned flags = 0x8400)
{
    MessageBytes message;
    // Any flags value other than 0 is written as 8400, a response.
    message.hex (flags == 0 ? "0000 0000 0000" : "0000 8400 0000");
    message.u16 (static_cast<unsigned> (records.size())).hex ("0000 0000");

    for (const auto& [owner, strings] : records)
    {
        // Built ahead of the record head, which states its length. Each string must fit a one-byte
        // length, so 255 bytes at most.
        MessageBytes data;

        for (const auto& text : strings)
            data.u8 (static_cast<unsigned> (text.size())).text (text);

        const auto bytes = data.get();
        const auto name = owner.get();
        message.text ({ reinterpret_cast<const char*> (name.data()), name.size() }).u16 (typeTXT).hex ("0001 0000003c").u16 (static_cast<unsigned> (bytes.size()));
        message.text ({ reinterpret_cast<const char*> (bytes.data()), bytes.size() });
    }

    return message.get();
}

std::vector<PeerSession> read (const std::vector<std::uint8_t>& message)
{
    return readPeerSessions (ByteView (message.data(), message.size()), "_cmplugin._udp.local.");
}

TEST (PeerSessions, AreTheTxtRecordsOfThePluginServicesInAResponse)
{
    // The empty string and the one with an empty key yield no attribute, and only the first equals
    // sign splits. My.Desk is written with u8 and text because name() would cut it at the dot; its
    // upper-case type must still match.
    const auto sessions = read (response ({ { owner ("live._cmplugin._udp.local"), { "asdf=1", "flag", "", "=x", "rev=7", "a=b=c" } },
                                            { owner ("renderer._cmremote._udp.local"), { "rev=1" } },
                                            { MessageBytes().u8 (7).text ("My.Desk").name ("_CMPLUGIN._udp.local"), { "rev=2" } },
                                            { owner ("_cmplugin._udp.local"), { "rev=3" } } }));

    ASSERT_EQ (sessions.size(), 2u) << "another type's record, and the type's own name, are none";
    EXPECT_EQ (sessions[0].instance, "live");
    EXPECT_EQ (sessions[0].ttl, 60u);
    EXPECT_EQ (sessions[0].attributes, (Attributes { { "asdf", "1" }, { "flag", std::nullopt }, { "rev", "7" }, { "a", "b=c" } }));
    EXPECT_EQ (sessions[1].instance, "My.Desk") << "a dot inside the label stays in the name";
}

TEST (PeerSessions, NoneFromAQueryAndAFewFromAnyResponse)
{
    EXPECT_TRUE (read (response ({ { owner ("live._cmplugin._udp.local"), { "rev=7" } } }, 0)).empty());

    Records many;

    // The counts 40 and 100 must stay above the reader's limits, or nothing gets cut. The long
    // list belongs to the first record, so front() finds it only if the message order is kept.
    for (int i = 0; i < 40; ++i)
        many.push_back ({ owner ("h" + std::to_string (i) + "._cmplugin._udp.local"), std::vector<std::string> (i == 0 ? 100 : 1, "k=v") });

    const auto sessions = read (response (many));
    EXPECT_EQ (sessions.size(), maxPeerSessions);
    EXPECT_EQ (sessions.front().attributes.size(), maxPeerAttributes);
}
} // namespace
