/*
 * Checks which local addresses discovery may use, which senders count as neighbours and which IPv4
 * addresses cannot belong to a single host. The tests build lists of interface addresses by hand
 * and pass them to NetworkInterfaces, so their outcome does not depend on the machine's own
 * network. Two table-driven suites cover the rules for usable addresses and on-link senders. The
 * rest covers interface indices, the address states Linux reports for IPv6, and the text form of
 * endpoints.
 */
#include "discovery/NetworkInterfaces.h"

#ifdef __linux__
#include "discovery/Inet6AddressStates.h"
#endif

#include "SocketAddressText.h"

#include <gtest/gtest.h>

using namespace cmachine;

namespace
{
SocketAddress address (const char* text) { return addressOf (text); }

// Starts from an interface that passes every check, so that a case can spoil one property and show
// that this one alone decides. The prefix defaults to 24 for IPv6 addresses as well; tests that
// depend on an IPv6 prefix pass their own.
InterfaceAddress entry (const char* text, unsigned index = 2, unsigned prefix = 24)
{
    InterfaceAddress result;
    result.interfaceName = "eth" + std::to_string (index);
    result.interfaceIndex = index;
    result.up = result.running = result.multicast = true;
    result.address = address (text);
    result.prefixLength = prefix;
    return result;
}

struct UsableCase
{
    const char* description;
    InterfaceAddress address;
    bool usable;
};

/** Names the case in test names and failure messages. */
void PrintTo (const UsableCase& testCase, std::ostream* stream) { *stream << testCase.description; }

// The base is taken by value, so the change touches only this case's copy. The plain function
// pointer accepts lambdas without captures only.
InterfaceAddress with (InterfaceAddress base, void (*change) (InterfaceAddress&))
{
    change (base);
    return base;
}

class UsableAddresses : public ::testing::TestWithParam<UsableCase>
{
};

TEST_P (UsableAddresses, FollowTheInterfaceAndAddressRules)
{
    const auto& testCase = GetParam();
    // The list holds a single address, so the size of the result is 1 or 0 and tells directly
    // whether it was kept.
    EXPECT_EQ (NetworkInterfaces::usable ({ testCase.address }).size(), testCase.usable ? 1u : 0u) << testCase.description;
}

INSTANTIATE_TEST_SUITE_P (
    Cases,
    UsableAddresses,
    ::testing::Values (
        // clang-format off
        UsableCase { "IPv4", entry ("192.168.1.10"), true },
        UsableCase { "127.0.0.1", entry ("127.0.0.1"), false },
        UsableCase { "127.0.0.2", entry ("127.0.0.2"), true },
        UsableCase { "IPv6 link-local", entry ("fe80::1"), true },
        UsableCase { "::1", entry ("::1"), false },
        UsableCase { "::ffff:127.0.0.1", entry ("::ffff:127.0.0.1"), false },
        UsableCase { "IPv6 not preferred", with (entry ("fe80::1"), [] (InterfaceAddress& e) { e.preferred = false; }), false },
        UsableCase { "interface down", with (entry ("10.0.0.1"), [] (InterfaceAddress& e) { e.up = false; }), false },
        UsableCase { "interface not running", with (entry ("10.0.0.1"), [] (InterfaceAddress& e) { e.running = false; }), false },
        UsableCase { "no multicast", with (entry ("10.0.0.1"), [] (InterfaceAddress& e) { e.multicast = false; }), false },
        UsableCase { "point-to-point", with (entry ("10.0.0.1"), [] (InterfaceAddress& e) { e.pointToPoint = true; }), false }));
// clang-format on

TEST (NetworkInterfaces, OneIndexPerInterfaceAndFamily)
{
    // Interface 2 has two IPv4 addresses but must be listed once, or its group would be handled
    // twice. Interface 3 has both families and appears in both results. The flag selects IPv6 when
    // true.
    const auto usable = NetworkInterfaces::usable ({ entry ("10.0.0.1", 2), entry ("10.0.0.2", 2), entry ("10.1.0.1", 3),
                                                     entry ("fe80::1", 3), entry ("fd00::1", 3) });
    EXPECT_EQ (NetworkInterfaces::interfaceIndices (usable, false), (std::vector<unsigned> { 2, 3 }));
    EXPECT_EQ (NetworkInterfaces::interfaceIndices (usable, true), (std::vector<unsigned> { 3 }));
}

// An arrivalIndex of 0 means that the arrival interface is not known; the sender is then compared
// with the subnets of all interfaces that take part.
struct OnLinkCase
{
    const char* description;
    unsigned arrivalIndex;
    const char* sender;
    bool onLink;
};

/** Names the case in test names and failure messages. */
void PrintTo (const OnLinkCase& testCase, std::ostream* stream) { *stream << testCase.description; }

class SenderOnLink : public ::testing::TestWithParam<OnLinkCase>
{
};

TEST_P (SenderOnLink, MatchesTheHostsOnTheSubnetsOfTheArrivalInterface)
{
    // The prefixes differ on purpose: 24 and 8 bits show that the mask is applied per entry, and
    // 31 bits leaves no room for network and broadcast addresses. Index 3 has no IPv6 address, so
    // no IPv6 sender can be on link there.
    const std::vector<InterfaceAddress> addresses {
        entry ("192.168.1.10", 2, 24),
        entry ("10.0.0.1", 3, 8),
        entry ("fd00:1::10", 2, 64),
        entry ("fe80::10", 2, 64),
        entry ("172.16.0.1", 4, 31),
        // A VPN tunnel and an interface that is down: no neighbours there.
        with (entry ("172.20.0.2", 5, 24), [] (InterfaceAddress& e) { e.pointToPoint = true; }),
        with (entry ("172.21.0.2", 6, 24), [] (InterfaceAddress& e) { e.up = false; }),
    };
    const auto& testCase = GetParam();
    EXPECT_EQ (NetworkInterfaces::isOnLink (addresses, testCase.arrivalIndex, address (testCase.sender)), testCase.onLink)
        << testCase.description;
}

INSTANTIATE_TEST_SUITE_P (
    Cases,
    SenderOnLink,
    ::testing::Values (
        // clang-format off
        OnLinkCase { "same IPv4 subnet", 2, "192.168.1.20", true },
        OnLinkCase { "other IPv4 subnet", 2, "192.168.2.20", false },
        OnLinkCase { "subnet of another interface", 2, "10.2.3.4", false },
        OnLinkCase { "subnet of the arrival interface", 3, "10.2.3.4", true },
        OnLinkCase { "arrival interface unknown", 0, "10.2.3.4", true },
        OnLinkCase { "forged public source", 2, "203.0.113.9", false },
        OnLinkCase { "IPv6 on the prefix", 2, "fd00:1::99", true },
        OnLinkCase { "IPv6 off the prefix", 2, "fd00:2::99", false },
        OnLinkCase { "IPv6 link-local", 2, "fe80::99", true },
        OnLinkCase { "IPv6 on an interface without IPv6", 3, "fe80::99", false },
        OnLinkCase { "the subnet's broadcast address", 2, "192.168.1.255", false },
        OnLinkCase { "the subnet's network address", 2, "192.168.1.0", false },
        OnLinkCase { "the broadcast address of a wider subnet", 3, "10.255.255.255", false },
        OnLinkCase { "limited broadcast, interface unknown", 0, "255.255.255.255", false },
        OnLinkCase { "a multicast source", 0, "224.0.0.251", false },
        OnLinkCase { "the unspecified address", 0, "0.0.0.0", false },
        OnLinkCase { "both ends of a /31 are hosts", 4, "172.16.0.0", true },
        OnLinkCase { "on a tunnel's subnet", 5, "172.20.0.1", false },
        OnLinkCase { "on a tunnel's subnet, interface unknown", 0, "172.20.0.1", false },
        OnLinkCase { "on the subnet of an interface that is down", 0, "172.21.0.1", false }));
// clang-format on

TEST (NetworkInterfaces, NoHostAddressesAreTheSpecialOnesAndEveryInterfacesSubnetEnds)
{
    // Unlike the on-link test, every interface counts: a directed broadcast
    // reaches a subnet whatever mDNS makes of its interface.
    const std::vector<InterfaceAddress> addresses { entry ("192.168.1.10", 2, 24),
                                                    with (entry ("10.8.0.2", 5, 16), [] (InterfaceAddress& e) { e.pointToPoint = true; }),
                                                    entry ("172.16.0.1", 4, 31), entry ("fe80::10", 2, 64) };
    const std::pair<const char*, bool> cases[] {
        // clang-format off
        { "192.168.1.20", false },
        { "192.168.1.0", true },
        { "192.168.1.255", true },
        { "192.168.2.255", false },
        { "10.8.255.255", true },
        { "10.8.0.0", true },
        { "172.16.0.0", false },
        { "172.16.0.1", false },
        { "127.0.0.1", false },
        { "0.0.0.0", true },
        { "255.255.255.255", true },
        { "239.1.2.3", true },
        { "240.0.0.1", true },
        // clang-format on
    };

    for (const auto& [text, noHost] : cases)
        EXPECT_EQ (NetworkInterfaces::isNoHostIPv4 (addresses, address (text).ipv4Address()), noHost) << text;
}

#ifdef __linux__
// Linux tells the state of IPv6 addresses in /proc/net/if_inet6 only.
TEST (Inet6AddressStates, PreferredUnlessTentativeDeprecatedOrFailed)
{
    // The columns are address, interface index, prefix length, scope, flags and name, with the
    // numbers in hexadecimal. In the flags, 40 means tentative, 20 deprecated and 08 a failed
    // duplicate check, so c0 and 88 are refused although both also contain 80. The last line must
    // be skipped without losing the ones before it.
    const auto states = Inet6AddressStates::parse ("00000000000000000000000000000001 01 80 10 80       lo\n"
                                                   "fe800000000000000000000000000001 02 40 20 80    eth0\n"
                                                   "fe800000000000000000000000000002 02 40 20 c0    eth0\n"
                                                   "fd000000000000000000000000000003 02 40 00 20    eth0\n"
                                                   "fd000000000000000000000000000004 02 40 00 88    eth0\n"
                                                   "fd000000000000000000000000000005 0a 40 00 02   veth9\n"
                                                   "garbage line\n");
    const auto bytes = [] (const char* text) { return address (text).ipv6Address(); };

    EXPECT_TRUE (states.isPreferred (2, bytes ("fe80::1")));
    EXPECT_FALSE (states.isPreferred (2, bytes ("fe80::2"))) << "tentative";
    EXPECT_FALSE (states.isPreferred (2, bytes ("fd00::3"))) << "deprecated";
    EXPECT_FALSE (states.isPreferred (2, bytes ("fd00::4"))) << "duplicate detection failed";
    // The index 0a in the text is 10 in decimal. Read as a decimal number it would not match the
    // interface.
    EXPECT_TRUE (states.isPreferred (10, bytes ("fd00::5"))) << "hexadecimal index";
    // The same address is preferred on interface 2, so the lookup has to use index and address
    // together: a link-local address can exist on several links.
    EXPECT_FALSE (states.isPreferred (3, bytes ("fe80::1"))) << "other interface";
}
#endif

TEST (SocketAddress, FormatsEndpointsAsTheLinesShowThem)
{
    // The port is shown only when one is set, and an IPv6 address gets brackets only together with
    // a port, where its colons would otherwise run into the port's.
    EXPECT_EQ (address ("192.168.1.20").withPort (5353).formatEndpoint (64), "192.168.1.20:5353");
    EXPECT_EQ (address ("192.168.1.20").formatEndpoint (64), "192.168.1.20");
    EXPECT_EQ (address ("fe80::1").withPort (5353).formatEndpoint (64), "[fe80::1]:5353");
    EXPECT_EQ (address ("fe80::1").formatEndpoint (64), "fe80::1");
    // The size counts the terminating zero, so a limit of 8 leaves 7 characters and the text is
    // cut there.
    EXPECT_EQ (address ("192.168.1.20").withPort (5353).formatEndpoint (8), "192.168");
    EXPECT_EQ (SocketAddress().formatEndpoint (64), "");
}
} // namespace
