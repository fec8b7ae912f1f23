/*
 * Tests how PluginHosts follows which hosts are talking; the times are passed in, so no test waits
 * on a real clock. A host is announced when it starts or resumes and reported once when it falls
 * quiet, yet it stays in the count of hosts ever heard.
 */
#include "PluginHosts.h"

#include <gtest/gtest.h>

namespace cmachine::standin
{
namespace
{
using namespace std::chrono_literals;
using Addresses = std::vector<std::uint32_t>;

const auto start = PluginHosts::Clock::time_point() + 1h;

TEST (PluginHosts, AHostStartsTalkingOnceUntilItGoesQuiet)
{
    PluginHosts hosts;

    EXPECT_TRUE (hosts.noteHeard (10, start));
    EXPECT_FALSE (hosts.noteHeard (10, start + 2s));
    // Silence counts from the last time heard, start + 2s, not from the first, and one millisecond
    // short of the limit the host is still talking.
    EXPECT_EQ (hosts.takeNewlyQuiet (start + 2s + PluginHosts::quietAfter - 1ms), Addresses {});
    EXPECT_EQ (hosts.talking(), Addresses { 10 });

    EXPECT_EQ (hosts.takeNewlyQuiet (start + 2s + PluginHosts::quietAfter), Addresses { 10 });
    EXPECT_EQ (hosts.takeNewlyQuiet (start + 60s), Addresses {});
    EXPECT_EQ (hosts.talking(), Addresses {});

    EXPECT_TRUE (hosts.noteHeard (10, start + 61s));
    EXPECT_EQ (hosts.talking(), Addresses { 10 });
    EXPECT_EQ (hosts.countEverHeard(), 1u);
}

TEST (PluginHosts, HostsGoQuietEachOnItsOwnClock)
{
    PluginHosts hosts;
    hosts.noteHeard (30, start);
    hosts.noteHeard (20, start + 3s);

    // Hosts are listed in the order they were first heard here, not by address.
    EXPECT_EQ (hosts.talking(), (Addresses { 30, 20 }));
    EXPECT_EQ (hosts.takeNewlyQuiet (start + 6s), Addresses { 30 });
    EXPECT_EQ (hosts.talking(), Addresses { 20 });
    EXPECT_EQ (hosts.countEverHeard(), 2u);
}

TEST (PluginHosts, KeepsTheObjectsEachHostNamed)
{
    PluginHosts hosts;
    hosts.noteHeard (1, start);
    hosts.noteHeard (2, start);
    hosts.noteObject (1, 7);
    hosts.noteObject (1, 3);
    hosts.noteObject (1, 7);
    hosts.noteObject (2, 128);
    // Host 99 was never heard, so naming an object for it stores nothing and adds no host.
    hosts.noteObject (99, 5);

    EXPECT_EQ (hosts.objectsOf (1), (std::vector<int> { 3, 7 }));
    EXPECT_EQ (hosts.objectsOf (2), std::vector<int> { 128 });
    EXPECT_EQ (hosts.objectsOf (99), std::vector<int> {});
    EXPECT_EQ (hosts.countEverHeard(), 2u);
}
} // namespace
} // namespace cmachine::standin
