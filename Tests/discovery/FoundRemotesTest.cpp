/*
 * Feeds FoundRemotes with parsed answer and address lines and checks the list that take() hands
 * out. An answer creates a remote; an address line only adds to remotes whose sender and target
 * name it matches, whichever of the two arrives first. The helpers fill in values that match each
 * other, so each test spells out just the part it varies. Both lists are bounded, since their
 * content comes from whatever hosts on the network send.
 */
#include "discovery/FoundRemotes.h"

#include <gtest/gtest.h>

using namespace cmachine;

namespace
{
// The parameters are ordered by how often tests change them, not as in AnswerLine, which starts
// with the address.
AnswerLine answer (const std::string& instance, const std::string& address = "10.0.0.7", int port = 5341,
                   const std::string& target = "desk.local.")
{
    return { address, instance, port, target };
}

// The default sender equals the default address of answer(), and this is what ties an address
// record to that remote.
HostAddressLine hostAddress (const std::string& owner, const std::string& address, const std::string& sender = "10.0.0.7")
{
    return { sender, owner, address };
}

TEST (FoundRemotes, KeepsTheOrderOfArrivalAndMergesRepeatedAnswers)
{
    FoundRemotes found;
    found.addAnswer (answer ("Studio"));
    found.addAnswer (answer ("Desk", "10.0.0.8"));
    // An exact repeat adds nothing. The next answer differs in its port alone and still makes an
    // entry of its own, so four answers give three remotes.
    found.addAnswer (answer ("Studio"));
    found.addAnswer (answer ("Studio", "10.0.0.7", 7000));

    EXPECT_EQ (found.take(), (std::vector<RemoteEntry> { { "Studio", "10.0.0.7", 5341, {} }, { "Desk", "10.0.0.8", 5341, {} }, { "Studio", "10.0.0.7", 7000, {} } }));
    EXPECT_TRUE (found.empty()) << "take forgets them";
}

TEST (FoundRemotes, HoldsNoMoreThanItsBoundWhateverArrives)
{
    FoundRemotes found;

    for (int i = 0; i < 2000; ++i)
    {
        found.addAnswer (answer ("R" + std::to_string (i)));
        // Dividing by 250 keeps each part a valid octet and each address distinct: 1999 gives
        // 10.1.7.249. All of them match every remote, so the address bound is reached too.
        found.addHostAddress (hostAddress ("desk.local.", "10.1." + std::to_string (i / 250) + "." + std::to_string (i % 250)));
    }

    const auto entries = found.take();
    // Stops the test on a wrong size, because front() and back() are undefined on an empty list.
    ASSERT_EQ (entries.size(), FoundRemotes::maxRemotes);
    EXPECT_EQ (entries.front().name, "R0") << "the first heard are kept";
    EXPECT_EQ (entries.back().hostAddresses.size(), FoundRemotes::maxAddressesPerRemote);
}

TEST (FoundRemotes, NamesAreTheBytesTheRendererChose)
{
    FoundRemotes found;
    // \195\169 are the two UTF-8 bytes of an accented e, \032 is a space and \046 a dot. The 2
    // after \046 is an ordinary character.
    found.addAnswer (answer ("Caf\\195\\169\\032No\\0462"));
    EXPECT_EQ (found.take().front().name, "Caf\xC3\xA9 No.2");
}

struct AddressCase
{
    const char* description;
    // Records that arrive before the answer, when no remote exists yet for them to join.
    std::vector<HostAddressLine> before;
    std::vector<HostAddressLine> after;
    // Addresses in order of arrival, without repeats.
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

    EXPECT_EQ (found.take().front().hostAddresses, testCase.expected) << testCase.description;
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
