// The engine in a namespace with nothing but the loopback interface, which
// is not multicast-capable: no interface socket can be opened.

#include "discovery/AdvertisedService.h"
#include "discovery/DiscoveryLog.h"
#include "discovery/MdnsQuerier.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <optional>
#include <thread>

using namespace cmachine;

namespace
{
class EngineWithoutNetwork : public ::testing::Test
{
protected:
    void SetUp() override { DiscoveryLog::install (gate); }

    // Uninstalling comes first, so that new lines no longer go to this gate; close() then lets no
    // delivery outlast it. Without that, an engine thread could still write to the members while
    // the fixture is destroyed.
    void TearDown() override
    {
        DiscoveryLog::uninstall (*gate);
        gate->close();
    }

    // Hands over the lines so far and leaves the list empty, so a second call gives only newer
    // ones.
    std::vector<std::string> takeLines()
    {
        const std::lock_guard<std::mutex> lock (linesLock);
        return std::move (lines);
    }

    std::mutex linesLock;
    std::vector<std::string> lines;
    // The callback uses the lock and the list through this, so both are declared before the gate.
    // It locks because lines may come from the responder's thread.
    std::shared_ptr<LineGate> gate = std::make_shared<LineGate> ([this] (const std::string& line) {
        const std::lock_guard<std::mutex> lock (linesLock);
        lines.push_back (line);
    });
    AdvertisedService service;
};

TEST_F (EngineWithoutNetwork, BrowseFallsBackToOneLoopbackSocket)
{
    // The callback is asked whether to stop. It always says no here, so the browse has to end by
    // itself.
    queryServiceType (service, "_cmremote._udp.local.", [] { return false; });

    // Linux sends to the group through the loopback interface that the
    // socket's connected source address belongs to, so the send succeeds.
    // clang-format off
    EXPECT_EQ (takeLines(), (std::vector<std::string> { "Failed to open any client sockets\n",
                                                        "Opened 1 sockets for mDNS query\n",
                                                        "Sending mDNS query: _cmremote._udp.local.\n",
                                                        "Reading mDNS query replies\n",
                                                        "Closed sockets\n" }));
    // clang-format on
}

TEST_F (EngineWithoutNetwork, BrowseEndsWhenToldToStop)
{
    // Timed from the first time the browse asks, not from the call: opening
    // its sockets reads the kernel's interface list, which waits on a machine
    // that makes and removes many network namespaces at once.
    std::optional<std::chrono::steady_clock::time_point> told;
    queryServiceType (service, "_cmremote._udp.local.", [&told] {
        if (! told)
            told = std::chrono::steady_clock::now();

        return true;
    });

    ASSERT_TRUE (told.has_value()) << "the browse never asked whether to stop";
    EXPECT_LT (std::chrono::steady_clock::now() - *told, std::chrono::milliseconds (500));
}

TEST_F (EngineWithoutNetwork, EnumerationGivesUpAtOnce)
{
    enumerateServiceTypes (service);
    EXPECT_EQ (takeLines(), std::vector<std::string> { "Failed to open any client sockets\n" });
}

TEST_F (EngineWithoutNetwork, ResponderWithoutSocketStopsByItself)
{
    service.configure ({ "studio", "_cmplugin._udp.local.", 5342 });
    service.startResponder();

    // Bounded generously, for the reason above: finding no interface can take
    // a good part of a second.
    for (int i = 0; i < 1000 && service.isRunning(); ++i)
        std::this_thread::sleep_for (std::chrono::milliseconds (10));

    EXPECT_FALSE (service.isRunning());
    service.joinEndedResponder();
    EXPECT_EQ (takeLines(), std::vector<std::string> { "Error: Failed to open any client sockets\n" });
    EXPECT_FALSE (service.addresses().hasIPv4);
}
} // namespace
