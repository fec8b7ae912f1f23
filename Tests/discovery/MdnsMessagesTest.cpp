/*
 * Pins the exact bytes of the mDNS queries and answers that browseQuery, enumerationQuery,
 * writeServiceAnswer and writeEnumerationAnswer produce. The full expected messages are spelled
 * out with MessageBytes, which shares no code with the writers. The answer tests send one service
 * record to three kinds of destination, which differ in id, TTL, cache-flush bits and whether the
 * question is repeated. Hex values of the form c0xx are DNS compression pointers to an offset from
 * the message start, so a byte added ahead of a target changes each pointer to it.
 */
#include "MessageBytes.h"

#include "discovery/MdnsMessages.h"
#include "discovery/ReplyParser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>

#ifdef _WIN32
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#endif

using namespace cmachine;

namespace
{
const std::vector<std::uint8_t> pluginType = MessageBytes().name ("_cmplugin._udp.local");

// With both addresses, the group answer for this record is 144 bytes, the figure that the size
// checks below subtract from. htonl stores the address in network order, so it goes out as c0 a8
// 01 0a. Leaving ipv6Address unset leaves out the AAAA record.
ServiceRecord studio (bool withIPv6)
{
    ServiceRecord record;
    record.serviceType = "_cmplugin._udp.local.";
    record.hostName = "studio";
    record.port = 5342;
    record.ipv4Address = htonl (0xC0A8010A); // 192.168.1.10

    if (withIPv6)
        record.ipv6Address = std::array<std::uint8_t, 16> { 0xFE, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1 };

    return record;
}

TEST (Queries, BrowseQueryFromAnotherPortCarriesItsIdAndAsksForUnicastPaddedToTheLargestAnswer)
{
    // Some responders answer a legacy querier only with an answer no larger
    // than its query, and the largest answer is 256 bytes.
    auto expected = MessageBytes()
                        .hex ("beef 0000 0001 0000 0000 0001")
                        .name ("_cmremote._udp.local")
                        .hex ("000c 8001")
                        .hex ("00 0029 0200 00000000 00cf") // OPT record: root owner, payload size 512, no extended flags
                        .hex ("000c 00cb")                  // the padding option: 203 zero bytes
                        .get();
    // So far there are 12 bytes of header, 22 of name, 4 of type and class, 11 of OPT record and 4
    // of option header: 53, and 203 zeros fill up to 256. The OPT data length 00cf is 207, the
    // option header plus the padding.
    expected.resize (256, 0);
    EXPECT_EQ (browseQuery ("_cmremote._udp.local.", false, 0xBEEF), expected);
}

TEST (Queries, BrowseQueryForALongTypeStillCarriesItsPaddingOption)
{
    const std::string label (60, 't');
    const auto query = browseQuery (label + "." + label + "." + label + "." + std::string (40, 't') + "._udp.local.", false, 1);
    ASSERT_TRUE (query.has_value());
    // Header 12, three labels of 61, one of 41, 12 for _udp.local with its root byte, 4 for type
    // and class and 15 for the OPT record make 267 bytes, already past 256. The padding length
    // must stop at zero here instead of wrapping below it.
    ASSERT_EQ (query->size(), 12u + 3 * 61 + 41 + 12 + 4 + 15) << "no room for padding, but the record is whole";
    // The low byte of the additional count, which must still announce the OPT record.
    EXPECT_EQ ((*query)[11], 1);
    EXPECT_EQ (std::vector<std::uint8_t> (query->end() - 15, query->end()),
               MessageBytes().hex ("00 0029 0200 00000000 0004 000c 0000").get());
}

// Class 0001 lacks the top bit that asks for a unicast reply, and without an OPT record the query
// is just 12 + 22 + 4 = 38 bytes. The type is given without its final dot here and with it above;
// both must encode alike.
TEST (Queries, BrowseQueryFromTheMdnsPortAsksForMulticastUnpadded)
{
    const std::vector<std::uint8_t> expected = MessageBytes().hex ("0102 0000 0001 0000 0000 0000").name ("_cmremote._udp.local").hex ("000c 0001");
    ASSERT_EQ (expected.size(), 38u);
    EXPECT_EQ (browseQuery ("_cmremote._udp.local", true, 0x0102), expected);
}

TEST (Queries, BrowseQueryFailsForNamesThatCannotBeSent)
{
    // A DNS label holds at most 63 bytes, so 64 is the first length that must fail, even in a name
    // that is short as a whole.
    EXPECT_FALSE (browseQuery (std::string (2040, 'a'), false, 1).has_value());
    EXPECT_FALSE (browseQuery (std::string (64, 'a') + ".local.", false, 1).has_value());
}

TEST (Queries, EnumerationQueryIs46Bytes)
{
    // Header 12, name 30, type and class 4. The id is 0, and class 8001 asks for a unicast reply.
    const std::vector<std::uint8_t> expected = MessageBytes().hex ("0000 0000 0001 0000 0000 0000").name ("_services._dns-sd._udp.local").hex ("000c 8001");
    ASSERT_EQ (expected.size(), 46u);
    EXPECT_EQ (enumerationQuery(), expected);
}

constexpr auto toGroup = AnswerDestination::group;
constexpr auto toQuerier = AnswerDestination::querier;
constexpr auto toLegacyQuerier = AnswerDestination::legacyQuerier;

// The id 0x1234 passed in is not sent: the group form has id 0, a TTL of 60 and no cache-flush
// bit. The pointers lead to the type at 12 (0c), its local label at 27 (1b), the instance at 12 +
// 22 + 10 = 44 (2c) and the SRV target at 44 + 9 + 12 + 6 = 71 (47). The TXT string length 07
// counts the zero byte after asdf=1.
TEST (ServiceAnswer, MulticastFormWritesTheOwnerOutAndCarriesNoQuestion)
{
    const std::vector<std::uint8_t> expected = MessageBytes()
                                                   .hex ("0000 8400 0000 0001 0000 0004")
                                                   .name ("_cmplugin._udp.local")
                                                   .hex ("000c 0001 0000003c 0009")
                                                   .labels ("studio")
                                                   .hex ("c00c")
                                                   .hex ("c02c 0021 0001 0000003c 000f 0000 0000 14de")
                                                   .labels ("studio")
                                                   .hex ("c01b")
                                                   .hex ("c047 0001 0001 0000003c 0004 c0a8010a")
                                                   .hex ("c047 001c 0001 0000003c 0010 fe800000000000000000000000000001")
                                                   .hex ("c02c 0010 0001 0000003c 0008 07")
                                                   .text ("asdf=1")
                                                   .hex ("00");
    EXPECT_EQ (writeServiceAnswer (studio (true), { toGroup, 0x1234, 0x0001 }), expected);
}

TEST (ServiceAnswer, OnlyTheGroupHearsTheSessionAndAGoodbyeWithdrawsEveryRecord)
{
    // The two session strings add 6 and 256 bytes to the plain 144, so this group answer has 406
    // bytes and is not held to the 256 that limit a legacy answer.
    auto record = studio (true);
    record.groupTxt = { "rev=7", std::string (300, 'x') };
    const auto txtOf = [] (const std::vector<std::uint8_t>& answer) {
        // The TXT record ends the answer: its data after "asdf=1" and its zero byte.
        const auto start = std::search (answer.begin(), answer.end(), std::begin ("asdf=1"), std::end ("asdf=1") - 1);
        // Steps over the six characters and the zero byte, 7 in all, to the length byte of the
        // first session string.
        return std::vector<std::uint8_t> (start + 7, answer.end());
    };

    const auto group = writeServiceAnswer (record, { toGroup, 0, 0 });
    ASSERT_TRUE (group.has_value());
    EXPECT_EQ (txtOf (*group), MessageBytes().hex ("05").text ("rev=7").hex ("ff").text (std::string (255, 'x')).get())
        << "a string is cut to the 255 bytes a TXT string holds";
    EXPECT_LE (group->size(), maxGroupAnswerSize);

    for (const auto& form : { AnswerForm { toQuerier, 1, 0x8001 }, AnswerForm { toLegacyQuerier, 1, 0x0001 } })
    {
        const auto straight = writeServiceAnswer (record, form);
        ASSERT_TRUE (straight.has_value());
        EXPECT_EQ (*straight, *writeServiceAnswer (studio (true), form)) << "nothing sent straight back grows with the session";
    }

    AnswerForm goodbye { toGroup, 0, 0 };
    goodbye.goodbye = true;
    const auto ttlsOf = [] (const std::vector<std::uint8_t>& answer) {
        std::vector<std::uint32_t> ttls;
        visitResponseRecords (ByteView (answer.data(), answer.size()), [&] (const ReceivedRecord& each) { ttls.push_back (each.ttl); });
        return ttls;
    };

    // One PTR answer and four additional records make five, so the visitor has to walk both
    // sections. A goodbye still carries all five, with TTL 0 in place of 60, which tells mDNS
    // listeners to drop them.
    EXPECT_EQ (ttlsOf (*group), std::vector<std::uint32_t> (5, 60));
    EXPECT_EQ (ttlsOf (*writeServiceAnswer (record, goodbye)), std::vector<std::uint32_t> (5, 0));
}

// The layout and offsets are those of the group form. What differs is the echoed id, the TTL of 10
// and the top class bit, which tells a cache to replace what it holds for that name and type.
TEST (ServiceAnswer, ToAnMdnsQuerierCarriesItsIdButNoQuestion)
{
    const std::vector<std::uint8_t> expected = MessageBytes()
                                                   .hex ("1234 8400 0000 0001 0000 0004")
                                                   .name ("_cmplugin._udp.local")
                                                   .hex ("000c 0001 0000000a 0009")
                                                   .labels ("studio")
                                                   .hex ("c00c") // PTR, shared: no flush bit
                                                   .hex ("c02c 0021 8001 0000000a 000f 0000 0000 14de")
                                                   .labels ("studio")
                                                   .hex ("c01b") // SRV -> studio.local.
                                                   .hex ("c047 0001 8001 0000000a 0004 c0a8010a")
                                                   .hex ("c047 001c 8001 0000000a 0010 fe800000000000000000000000000001")
                                                   .hex ("c02c 0010 8001 0000000a 0008 07")
                                                   .text ("asdf=1")
                                                   .hex ("00");
    EXPECT_EQ (writeServiceAnswer (studio (true), { toQuerier, 0x1234, 0x8001 }), expected);
}

// The repeated question takes 26 bytes, but the PTR owner shrinks from 22 bytes to a 2-byte
// pointer. Everything after it therefore sits 6 bytes later than in the other forms: the instance
// at 44 + 6 = 50, the target at 71 + 6 = 77.
TEST (ServiceAnswer, ToALegacyQuerierRepeatsItsQuestionWithoutCacheFlushBits)
{
    const std::vector<std::uint8_t> expected = MessageBytes()
                                                   .hex ("0042 8400 0001 0001 0000 0004")
                                                   .name ("_cmplugin._udp.local")
                                                   .hex ("000c 0001") // the question, as asked
                                                   .hex ("c00c 000c 0001 0000000a 0009")
                                                   .labels ("studio")
                                                   .hex ("c00c")
                                                   .hex ("c032 0021 0001 0000000a 000f 0000 0000 14de")
                                                   .labels ("studio")
                                                   .hex ("c01b")                                  // SRV at instance (50)
                                                   .hex ("c04d 0001 0001 0000000a 0004 c0a8010a") // A at target (77)
                                                   .hex ("c04d 001c 0001 0000000a 0010 fe800000000000000000000000000001")
                                                   .hex ("c032 0010 0001 0000000a 0008 07")
                                                   .text ("asdf=1")
                                                   .hex ("00");
    EXPECT_EQ (writeServiceAnswer (studio (true), { toLegacyQuerier, 0x0042, 0x0001 }), expected);

    const auto askedForUnicast = writeServiceAnswer (studio (true), { toLegacyQuerier, 0x0042, 0x8001 });
    ASSERT_TRUE (askedForUnicast.has_value());
    // The class follows 12 bytes of header, 22 of name and 2 of type, so it starts at byte 36.
    EXPECT_EQ ((*askedForUnicast)[36] << 8 | (*askedForUnicast)[37], 0x8001) << "the question's class is repeated";
}

TEST (ServiceAnswer, WithoutIPv6ThereAreThreeAdditionalRecords)
{
    const auto answer = writeServiceAnswer (studio (false), { toGroup, 0, 0 });
    ASSERT_TRUE (answer.has_value());
    EXPECT_EQ ((*answer)[11], 3);
    // The missing AAAA record is 12 bytes of record head and 16 of address.
    EXPECT_EQ (answer->size(), 144u - 28u);
}

TEST (ServiceAnswer, WithoutIPv4ThereIsNoARecord)
{
    auto record = studio (true);
    // Zero means no address: the A record, 12 + 4 bytes, is left out rather than sent as 0.0.0.0.
    record.ipv4Address = 0;
    const auto answer = writeServiceAnswer (record, { toGroup, 0, 0 });
    ASSERT_TRUE (answer.has_value());
    EXPECT_EQ ((*answer)[11], 3);
    EXPECT_EQ (answer->size(), 144u - 16u);
}

TEST (ServiceAnswer, NothingWhenItDoesNotFitIn256Bytes)
{
    auto record = studio (true);
    // The legacy answer is 150 bytes for the six letters of studio, and the host name appears in
    // it twice, in the PTR data and in the SRV target. So 59 letters give 150 + 2 * 53 = 256,
    // which just fits, and 60 give 258.
    record.hostName = std::string (59, 'h');
    const auto largest = writeServiceAnswer (record, { toLegacyQuerier, 1, 0x8001 });
    ASSERT_TRUE (largest.has_value());
    EXPECT_EQ (largest->size(), 256u);

    record.hostName = std::string (60, 'h');
    EXPECT_FALSE (writeServiceAnswer (record, { toLegacyQuerier, 1, 0x8001 }).has_value());
}

// The SRV target ends in a pointer to the last label of the type, so with this type it would name
// studio.example instead of studio.local.
TEST (ServiceAnswer, TypeMustEndInLocal)
{
    auto record = studio (false);
    record.serviceType = "_cmplugin._udp.example.";
    EXPECT_FALSE (writeServiceAnswer (record, { toGroup, 0, 0 }).has_value());
}

// The 46 bytes of the query come back with the response flags and an answer count of 1, followed
// by a 12-byte record head and the 22-byte type name. The last zero byte lies beyond the 22 (0016)
// that the data length counts. The record's class stays 0001 although the question's 8001 is
// repeated.
TEST (EnumerationAnswer, ToALegacyQuerierIsItsQueryTurnedIntoAnAnswerPlusOneByte)
{
    const std::vector<std::uint8_t> expected = MessageBytes()
                                                   .hex ("0007 8400 0001 0001 0000 0000")
                                                   .name ("_services._dns-sd._udp.local")
                                                   .hex ("000c 8001")
                                                   .hex ("c00c 000c 0001 0000000a 0016")
                                                   .name ("_cmplugin._udp.local")
                                                   .hex ("00");
    EXPECT_EQ (writeEnumerationAnswer ("_cmplugin._udp.local.", { toLegacyQuerier, 7, 0x8001 }), expected);
}

// Unlike a service answer, this one drops the id for a single querier too, and its TTL is 10 even
// for the group.
TEST (EnumerationAnswer, ToMdnsQueriersCarriesNoQuestionAndIdZero)
{
    const std::vector<std::uint8_t> expected = MessageBytes()
                                                   .hex ("0000 8400 0000 0001 0000 0000")
                                                   .name ("_services._dns-sd._udp.local")
                                                   .hex ("000c 0001 0000000a 0016")
                                                   .name ("_cmplugin._udp.local")
                                                   .hex ("00");

    for (const auto destination : { toGroup, toQuerier })
        EXPECT_EQ (writeEnumerationAnswer ("_cmplugin._udp.local.", { destination, 7, 0x8001 }), expected);
}

TEST (EnumerationAnswer, NothingForTypesTooLongToAnswer)
{
    // The length is that of the dotted text: three labels with their dots take 153 and .local
    // takes 6. It must be at least 160, or the fourth label is empty or its size wraps.
    const auto typeOfLength = [] (std::size_t length) {
        const std::string label (50, 'x');
        return label + "." + label + "." + label + "." + std::string (length - 159, 'y') + ".local";
    };

    // In the layout above, 178 characters take 180 bytes as a name, so the answer has 46 + 12 +
    // 180 + 1 = 239 bytes. The limit here is thus tighter than the 256 of a service answer.
    EXPECT_TRUE (writeEnumerationAnswer (typeOfLength (178), { toLegacyQuerier, 0, 0x8001 }).has_value());
    EXPECT_FALSE (writeEnumerationAnswer (typeOfLength (179), { toLegacyQuerier, 0, 0x8001 }).has_value());
}
} // namespace
