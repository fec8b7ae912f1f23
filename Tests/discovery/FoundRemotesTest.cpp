/*
 * Feeds parsed answer and host-address lines into a FoundRemotes, drains it with take() and checks
 * what comes out. The tests cover merging and order, the bounds on renderers and addresses,
 * decoding of escaped names, TTLs and goodbyes, the place kept for a watched renderer, and which
 * host addresses attach to a renderer. Input goes through two helpers whose defaults match each
 * other, so a test spells out only what it varies. The order of the add calls is part of each
 * test, since later lines can merge with, withdraw or displace earlier ones.
 */
#include "discovery/FoundRemotes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

using namespace cmachine;

namespace
{
// Takes the instance first, although AnswerLine starts with the address. The target is fixed to
// "desk.local.", which host-address records must name to attach; an empty ttl stands for a line
// that gave none.
AnswerLine answer (const std::string& instance, const std::string& address = "10.0.0.7", int port = 5341,
                   std::optional<std::uint32_t> ttl = std::nullopt)
{
    return { address, instance, port, "desk.local.", ttl };
}

// The default sender equals the default address in answer(), so a record counts as coming from the
// renderer's own host unless a test passes another sender.
HostAddressLine hostAddress (const std::string& owner, const std::string& address, const std::string& sender = "10.0.0.7")
{
    return { sender, owner, address };
}

TEST (FoundRemotes, KeepsTheOrderOfArrivalAndMergesRepeatedAnswers)
{
    FoundRemotes found;
    found.addAnswer (answer ("Studio"));
    found.addAnswer (answer ("Desk", "10.0.0.8"));
    found.addAnswer (answer ("Studio"));
    // Differs from the first answer only in its port, so it becomes a third entry, while the exact
    // repeat above adds none.
    found.addAnswer (answer ("Studio", "10.0.0.7", 7000));

    EXPECT_EQ (found.take().renderers(), (std::vector<RemoteEntry> { { "Studio", "10.0.0.7", 5341, {} }, { "Desk", "10.0.0.8", 5341, {} }, { "Studio", "10.0.0.7", 7000, {} } }));
    EXPECT_TRUE (found.empty()) << "take forgets them";
}

TEST (FoundRemotes, HoldsNoMoreThanItsBoundWhateverArrives)
{
    FoundRemotes found;

    for (int i = 0; i < 2000; ++i)
    {
        found.addAnswer (answer ("R" + std::to_string (i)));
        // Dividing by 250 keeps both octets valid and all 2000 addresses distinct: i = 1999 gives
        // 10.1.7.249. They share one sender and target, so only the bound limits what an entry
        // collects.
        found.addHostAddress (hostAddress ("desk.local.", "10.1." + std::to_string (i / 250) + "." + std::to_string (i % 250)));
    }

    const auto entries = found.take().renderers();
    ASSERT_EQ (entries.size(), FoundRemotes::maxRemotes);
    EXPECT_EQ (entries.front().name, "R0") << "the first heard are kept";
    EXPECT_EQ (entries.back().hostAddresses.size(), FoundRemotes::maxAddressesPerRemote);
}

TEST (FoundRemotes, NamesAreTheBytesTheRendererChose)
{
    FoundRemotes found;
    // The doubled backslashes put decimal escapes of three digits in the text: \195\169 are the
    // bytes C3 A9, \032 is a space and \046 a dot. The 2 after \046 is a plain character, hence
    // "No.2".
    found.addAnswer (answer ("Caf\\195\\169\\032No\\0462"));
    EXPECT_EQ (found.take().renderers().front().name, "Caf\xC3\xA9 No.2");
}

struct LifetimeCase
{
    const char* description;
    // Fed in this order, which decides whether an announcement or a goodbye has the last word.
    std::vector<AnswerLine> heard;
    std::vector<std::pair<std::string, std::uint32_t>> answers; ///< name, TTL
    std::vector<std::string> goodbyes;
};

/** Names the case in test names and failure messages. */
void PrintTo (const LifetimeCase& testCase, std::ostream* stream) { *stream << testCase.description; }

class AnswerLifetimes : public ::testing::TestWithParam<LifetimeCase>
{
};

TEST_P (AnswerLifetimes, AnswersKeepTheirTtlAndGoodbyesWithdrawOnly)
{
    FoundRemotes found;

    for (const auto& heard : GetParam().heard)
        found.addAnswer (heard);

    // Both lists must come from one call, since take() empties the collection.
    const auto finds = found.take();
    std::vector<std::pair<std::string, std::uint32_t>> answers;
    std::vector<std::string> goodbyes;

    for (const auto& each : finds.answers)
        answers.emplace_back (each.renderer.name, each.ttl);

    for (const auto& each : finds.goodbyes)
        goodbyes.push_back (each.name);

    EXPECT_EQ (answers, GetParam().answers);
    EXPECT_EQ (goodbyes, GetParam().goodbyes);
}

// Names match without regard to letter case, so "STUDIO" withdraws "Studio", yet the goodbye is
// reported in its own spelling. A goodbye from another address is still reported but leaves the
// answer standing, and a later announcement removes an earlier goodbye from the list.
INSTANTIATE_TEST_SUITE_P (
    Cases,
    AnswerLifetimes,
    ::testing::Values (
        // clang-format off
        LifetimeCase { "the TTL the line gives", { answer ("Studio", "10.0.0.7", 5341, 10) }, { { "Studio", 10 } }, {} },
        LifetimeCase { "a line without one", { answer ("Studio") }, { { "Studio", FoundRemotes::defaultTtl } }, {} },
        LifetimeCase { "heard again: the latest TTL", { answer ("Studio", "10.0.0.7", 5341, 10), answer ("Studio", "10.0.0.7", 5341, 120) },
                       { { "Studio", 120 } }, {} },
        LifetimeCase { "TTL 0 is a goodbye, no renderer", { answer ("Studio", "10.0.0.7", 5341, 0) }, {}, { "Studio" } },
        LifetimeCase { "a TTL with its top bit set counts as 0", { answer ("Studio", "10.0.0.7", 5341, 0x80000001u) }, {}, { "Studio" } },
        LifetimeCase { "a goodbye after the announcement withdraws it", { answer ("Studio", "10.0.0.7", 5341, 10), answer ("STUDIO", "10.0.0.7", 5341, 0) },
                       {}, { "STUDIO" } },
        LifetimeCase { "an announcement after the goodbye stands", { answer ("Studio", "10.0.0.7", 5341, 0), answer ("Studio", "10.0.0.7", 5341, 10) },
                       { { "Studio", 10 } }, {} },
        LifetimeCase { "a goodbye from another host withdraws only its own", { answer ("Studio", "10.0.0.7", 5341, 10), answer ("Studio", "10.0.0.66", 5341, 0) },
                       { { "Studio", 10 } }, { "Studio" } }));
// clang-format on

TEST (FoundRemotes, TheWatchedRenderersAnswersAreKeptHoweverManyCameFirst)
{
    FoundRemotes found;
    found.watch ({ "Backup", "10.0.0.3" });

    // The second round shows that the watch outlasts take(), as watch() is called only once.
    for (int round = 0; round < 2; ++round)
    {
        // Fills every place first, so the three answers below get in only by displacing fillers,
        // with the total still at maxRemotes.
        for (std::size_t i = 0; i < FoundRemotes::maxRemotes; ++i)
            found.addAnswer (answer ("Filler" + std::to_string (i), "10.0.0.66"));

        found.addAnswer (answer ("Backup", "10.0.0.66"));
        found.addAnswer (answer ("Backup", "10.0.0.3"));
        found.addAnswer (answer ("Other", "10.0.0.3"));

        const auto renderers = found.take().renderers();
        ASSERT_EQ (renderers.size(), FoundRemotes::maxRemotes);
        const auto at = [&] (const std::string& name, const std::string& address) {
            return std::count_if (renderers.begin(), renderers.end(), [&] (const RemoteEntry& entry) { return entry.name == name && entry.address == address; });
        };
        EXPECT_EQ (at ("Backup", "10.0.0.3"), 1) << "round " << round;
        EXPECT_EQ (at ("Backup", "10.0.0.66"), 1) << "another host's claim on its name counts too";
        EXPECT_EQ (at ("Other", "10.0.0.3"), 1) << "so do other names from its address";
        EXPECT_EQ (renderers.front().name, "Filler0") << "the first heard of the others stay";
    }

    // However many claims on its name arrive, the renderer in use keeps its place.
    for (int i = 0; i < 100; ++i)
        found.addAnswer (answer ("Backup", "10.0.1." + std::to_string (i)));

    // The collection was emptied by the last take(), so these 101 answers alone must fill it: the
    // size check below holds only while maxRemotes is at most 101.
    found.addAnswer (answer ("Backup", "10.0.0.3"));
    const auto renderers = found.take().renderers();
    EXPECT_EQ (renderers.size(), FoundRemotes::maxRemotes);
    EXPECT_EQ (renderers.back().address, "10.0.0.3");
}

struct AddressCase
{
    const char* description;
    // Records heard before and after the single answer that names the target; both orders must
    // attach.
    std::vector<HostAddressLine> before;
    std::vector<HostAddressLine> after;
    std::vector<std::string> expected;
};

/** Names the case in test names and failure messages. */
void PrintTo (const AddressCase& testCase, std::ostream* stream) { *stream << testCase.description; }

class HostAddresses : public ::testing::TestWithParam<AddressCase>
{
};

TEST_P (HostAddresses, AreThoseTheRenderersHostGaveForItsTarget)
{
    const auto& testCase = GetParam();
    FoundRemotes found;

    for (const auto& record : testCase.before)
        found.addHostAddress (record);

    found.addAnswer (answer ("Studio"));

    for (const auto& record : testCase.after)
        found.addHostAddress (record);

    EXPECT_EQ (found.take().renderers().front().hostAddresses, testCase.expected) << testCase.description;
}

INSTANTIATE_TEST_SUITE_P (
    Cases,
    HostAddresses,
    ::testing::Values (
        // clang-format off
        AddressCase { "A and AAAA after the SRV record", {},
                      { hostAddress ("desk.local.", "10.0.0.7"), hostAddress ("desk.local.", "fe80::7") },
                      { "10.0.0.7", "fe80::7" } },
        AddressCase { "before the SRV record", { hostAddress ("desk.local.", "192.168.5.7") }, {}, { "192.168.5.7" } },
        AddressCase { "the name in other letter case", {}, { hostAddress ("DESK.local.", "10.0.0.7") }, { "10.0.0.7" } },
        AddressCase { "the same address twice", {}, { hostAddress ("desk.local.", "10.0.0.7"), hostAddress ("desk.local.", "10.0.0.7") },
                      { "10.0.0.7" } },
        AddressCase { "another host's name", {}, { hostAddress ("other.local.", "10.0.0.9") }, {} },
        AddressCase { "the target's name from another sender", { hostAddress ("desk.local.", "10.0.0.66", "10.0.0.66") },
                      { hostAddress ("desk.local.", "10.0.0.99", "10.0.0.99") }, {} }));
// clang-format on
} // namespace
