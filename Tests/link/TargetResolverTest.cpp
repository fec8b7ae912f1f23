/*
 * Checks how the text of a target becomes an address to send to: which texts count as IPv4
 * addresses or host names, and how the resolver moves between resolving, ready and unresolvable. A
 * test sets a target, calls update with a time of its choosing and then reads the state. Look-ups
 * go to a fake whose answers the test supplies, so refresh and retry times pass without waiting.
 * An answer takes effect only at the next update.
 */
#include "FakeHostLookups.h"

#include "transport/TargetResolver.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>

using namespace cmachine;
using namespace cmachine::testing;

namespace
{
using Clock = TargetResolver::Clock;
using State = TargetResolver::State;

struct TextCase
{
    const char* text;
    bool accepted;
};

// GoogleTest finds this function through the namespace of TextCase, so the two must stay in the
// same one.
void PrintTo (const TextCase& c, std::ostream* os)
{
    // Test names stay ASCII: other bytes as \xNN.
    *os << '"';

    for (const auto* character = c.text; *character != 0; ++character)
    {
        // Where char is signed, 0xc3 would be negative and pass the test below as ASCII. As an
        // unsigned byte it is 195 and is written as \xc3.
        const auto byte = static_cast<unsigned char> (*character);

        if (byte < 0x80)
            *os << *character;
        else
            *os << "\\x" << std::hex << static_cast<int> (byte) << std::dec;
    }

    *os << '"';
}

// Accepted are exactly four decimal parts from 0 to 255. Leading zeros are refused, since some
// parsers read them as octal, and blanks are not trimmed.
const TextCase addressCases[] {
    { "10.0.0.1", true },
    { "255.255.255.255", true },
    { "0.0.0.0", true },
    { "256.1.1.1", false },
    { "10.0.0", false },
    { "10.0.0.1.2", false },
    { "010.0.0.1", false },
    { " 10.0.0.1", false },
    { "10.0.0.1 ", false },
    { "1.2.3.-4", false },
    { "1.2.3.1234", false },
    { "::1", false },
    { "", false },
};

// DNS allows at most 63 characters in one label.
const std::string longestLabel (63, 'a');

const TextCase nameCases[] {
    { "renderer", true },
    { "renderer.studio.example.", true },
    { "stage-left.local", true },
    { "1e100.net", true },
    { "-renderer", false },
    { "renderer-.example", false },
    { "renderer..example", false },
    { "studio renderer", false },
    { "r\xc3\xa9nderer", false },
    { "renderer/5341", false },
    { "10.1", false },
    { "10.0.0.1", false },
    { "", false },
    { ".", false },
};

class Ipv4Text : public ::testing::TestWithParam<TextCase>
{
};

class HostNameText : public ::testing::TestWithParam<TextCase>
{
};
} // namespace

TEST_P (Ipv4Text, IsReadOnlyInItsPlainForm)
{
    EXPECT_EQ (TargetResolver::parseIPv4 (GetParam().text).has_value(), GetParam().accepted);
}

INSTANTIATE_TEST_SUITE_P (Link, Ipv4Text, ::testing::ValuesIn (addressCases));

TEST_P (HostNameText, IsWhatANameServerMayKnow)
{
    EXPECT_EQ (TargetResolver::isHostName (GetParam().text), GetParam().accepted);
}

INSTANTIATE_TEST_SUITE_P (Link, HostNameText, ::testing::ValuesIn (nameCases));

// A plain test beside the parameterised ones, which run under the name Link/HostNameText.
TEST (HostNameText, LabelsAndNamesEndAtTheirLimits)
{
    EXPECT_TRUE (TargetResolver::isHostName (longestLabel + ".example"));
    // The added "a" makes the first label 64 characters long, one too many.
    EXPECT_FALSE (TargetResolver::isHostName (longestLabel + "a.example"));

    std::string longest;

    // Adds two characters at a time and stops at 252, so the final "a" makes exactly 253.
    while (longest.size() + 2 <= 253)
        longest += "a.";

    longest += "a";
    EXPECT_TRUE (TargetResolver::isHostName (longest.substr (0, 253)));
    // The last label becomes "aa", which is fine in itself, so only the total of 254 can be the
    // reason for refusal.
    EXPECT_FALSE (TargetResolver::isHostName (longest.substr (0, 253) + "a"));
}

TEST (TargetResolver, AnAddressIsReadyAtOnceAndNothingIsLookedUp)
{
    FakeHostLookups lookups;
    TargetResolver resolver (lookups.starter());
    resolver.setTarget ("10.0.0.7", 5341);
    resolver.update (Clock::now());

    EXPECT_EQ (resolver.getState(), State::ready);
    EXPECT_EQ (resolver.getAddress().ipv4Address(), networkOrder (10, 0, 0, 7));
    EXPECT_EQ (resolver.getAddress().port(), 5341);
    // An address given as numbers cannot go stale, so no further update is asked for.
    EXPECT_FALSE (resolver.nextUpdate (Clock::now()).has_value());
    EXPECT_EQ (lookups.started, 0);

    resolver.setTarget ("studio renderer", 5341);
    resolver.update (Clock::now());
    EXPECT_EQ (resolver.getState(), State::unresolvable) << "no name: never looked up";
    EXPECT_EQ (lookups.started, 0);
}

TEST (TargetResolver, AFoundNameIsUsedAndLookedUpAgainWhileItsAddressStays)
{
    // Declared before the resolver, so it is destroyed after it and outlives the look-ups the
    // resolver holds.
    FakeHostLookups lookups;
    TargetResolver resolver (lookups.starter());
    auto now = Clock::now();
    resolver.setTarget ("renderer.example", 5341);
    resolver.update (now);

    EXPECT_EQ (resolver.getState(), State::resolving);
    EXPECT_EQ (resolver.nextUpdate (now), now + TargetResolver::lookupPollInterval) << "asked again soon";

    lookups.answer ("renderer.example", HostLookup::Outcome::found, networkOrder (10, 1, 2, 3));
    resolver.update (now);
    ASSERT_EQ (resolver.getState(), State::ready);
    EXPECT_EQ (resolver.getAddress().ipv4Address(), networkOrder (10, 1, 2, 3));
    EXPECT_EQ (resolver.getAddress().port(), 5341);
    // The refresh time counts from the update that took the answer.
    EXPECT_EQ (resolver.nextUpdate (now), now + TargetResolver::refreshAfter);

    // Before its time nothing is asked; then the name is looked up again while
    // the address stays in use, also when the name server fails meanwhile.
    resolver.update (now + TargetResolver::refreshAfter / 2);
    EXPECT_EQ (lookups.started, 1);
    // Takes the old answer away, so the second look-up is still open when the state is checked.
    lookups.forget ("renderer.example");
    now += TargetResolver::refreshAfter;
    resolver.update (now);
    EXPECT_EQ (lookups.started, 2);
    EXPECT_EQ (resolver.getState(), State::ready);

    lookups.answer ("renderer.example", HostLookup::Outcome::failed);
    resolver.update (now);
    EXPECT_EQ (resolver.getState(), State::ready);
    EXPECT_EQ (resolver.getAddress().ipv4Address(), networkOrder (10, 1, 2, 3));
    // A failed refresh keeps the address but schedules the next attempt by retryAfter instead of
    // refreshAfter.
    EXPECT_EQ (resolver.nextUpdate (now), now + TargetResolver::retryAfter);
}

TEST (TargetResolver, ANameNotFoundIsAskedForAgainOnlyAfterAWhile)
{
    FakeHostLookups lookups;
    TargetResolver resolver (lookups.starter());
    auto now = Clock::now();
    resolver.setTarget ("gone.example", 5341);
    resolver.update (now);
    lookups.answer ("gone.example", HostLookup::Outcome::failed);
    resolver.update (now);

    EXPECT_EQ (resolver.getState(), State::unresolvable);

    // Both times lie before retryAfter, and now itself is not moved, so the retry below is still
    // measured from the failure.
    for (const auto later : { std::chrono::seconds (1), std::chrono::seconds (29) })
        resolver.update (now + later);

    EXPECT_EQ (lookups.started, 1) << "the failure is kept";

    lookups.forget ("gone.example");
    // Exactly retryAfter is enough; the resolver need not be past it.
    now += TargetResolver::retryAfter;
    resolver.update (now);
    EXPECT_EQ (lookups.started, 2);
    EXPECT_EQ (resolver.getState(), State::resolving);

    // A look-up the system would not start fails as well.
    lookups.startable = false;
    // The second look-up for gone.example is still open when the target changes.
    resolver.setTarget ("other.example", 5341);
    resolver.update (now);
    EXPECT_EQ (resolver.getState(), State::unresolvable);
    // Both look-ups for gone.example count here: the one that failed and the one still open.
    EXPECT_EQ (lookups.dropped, 2) << "the former target's look-up was dropped";
}
