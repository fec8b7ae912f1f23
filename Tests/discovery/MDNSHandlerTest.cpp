#include "ProcessFigures.h"

#include "discovery/DiscoveryLog.h"
#include "discovery/MDNSHandler.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#endif

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

using namespace cmachine;
using namespace std::chrono_literals;

namespace
{
using Clock = std::chrono::steady_clock;

// Stands in the report when a browse heard no renderer, so listeners get one entry and not an
// empty list.
const RemoteEntry noRemote { "no remote", "127.0.0.1", 5341, {} };

// How much later after its start one browse may send its query than the
// next: opening its sockets reads the kernel's interface list, which waits on
// a machine that makes and removes many network namespaces at once.
constexpr auto sendLeeway = 500ms;

/** Records each report with its time. */
class RecordingListener : public RemoteListener
{
public:
    struct Report
    {
        Clock::time_point time;
        std::vector<RemoteEntry> remotes;
    };

    void applyDiscoveredRemotes (const std::vector<RemoteEntry>& remotes, const RemoteCache&) override
    {
        const std::lock_guard<std::mutex> lock (reportLock);
        reports.push_back ({ Clock::now(), remotes });
        reported.notify_all();
    }

    // The count is the total since the start of the test, not the number of new reports. It
    // returns as soon as that is reached, or false at the timeout, so tests also use it to show
    // that no further report comes.
    bool waitForReports (std::size_t count, std::chrono::milliseconds timeout)
    {
        std::unique_lock<std::mutex> lock (reportLock);
        return reported.wait_for (lock, timeout, [&] { return reports.size() >= count; });
    }

    // Returns a copy, so the test can read it while more reports arrive.
    std::vector<Report> all()
    {
        const std::lock_guard<std::mutex> lock (reportLock);
        return reports;
    }

private:
    std::mutex reportLock;
    std::condition_variable reported;
    std::vector<Report> reports;
};

class HandlerLifecycle : public ::testing::Test
{
protected:
    void SetUp() override { threadsBefore = cmachine::testing::threadCount(); }

    // Handlers are local to the test bodies, so they are gone by now and their threads must be
    // too. The listener belongs to the fixture and outlives them.
    void TearDown() override { EXPECT_EQ (cmachine::testing::threadCount(), threadsBefore) << "a thread outlived its handler"; }

    int threadsBefore = 0;
    RecordingListener listener;
};

const std::string questionLine = "10.0.0.9:5353 : question PTR _cmplugin._udp.local.\n";

// The sender and the target x.local. are the same for each instance, so one address record for
// that host applies to all renderers made here.
std::string srvLine (const std::string& instance, int port)
{
    return "10.0.0.7:5353 : additional " + instance + "._cmremote._udp.local. SRV x.local. priority 0 weight 0 port "
        + std::to_string (port) + "\n";
}

TEST_F (HandlerLifecycle, BrowseWithoutRendererReportsNoRemote)
{
    MDNSHandler handler;
    handler.setRemoteListener (&listener);

    ASSERT_TRUE (listener.waitForReports (1, 5s));
    EXPECT_EQ (listener.all()[0].remotes, std::vector<RemoteEntry> { noRemote });
}

TEST_F (HandlerLifecycle, DestroyingDuringABrowseMakesNoListenerCall)
{
    auto handler = std::make_unique<MDNSHandler>();
    handler->setRemoteListener (&listener);
    std::this_thread::sleep_for (300ms);

    // Only the destruction is timed, not the start, for the reason sendLeeway
    // gives. A browse that ran out would hold it for the 700 ms and more of
    // its second of silence that remain.
    const auto destroying = Clock::now();
    handler.reset();
    EXPECT_LT (Clock::now() - destroying, 500ms) << "destruction waited for the browse to run out";
    std::this_thread::sleep_for (1200ms);
    EXPECT_TRUE (listener.all().empty());
}

TEST_F (HandlerLifecycle, BrowseWithoutListenerReportsToNobody)
{
    {
        MDNSHandler handler;
        // The first browse is over before the listener is set. Its result must be dropped, not
        // kept for a listener that comes later.
        std::this_thread::sleep_for (1500ms);
        handler.setRemoteListener (&listener);
    }

    EXPECT_TRUE (listener.all().empty());
}

TEST_F (HandlerLifecycle, RenderersAreReportedInArrivalOrderWithTheirHostsAddresses)
{
    MDNSHandler handler;
    handler.setRemoteListener (&listener);
    // The lines arrive while the first browse is running. The address record comes between the two
    // renderers and must reach both, as they share sender and target. In the second name the plain
    // dot stays and \046 becomes another dot, which gives "My.Desk.2".
    DiscoveryLog::emitLogLine (srvLine ("Studio", 5341));
    DiscoveryLog::emitLogLine ("10.0.0.7:5353 : additional x.local. A 192.168.7.7\n");
    DiscoveryLog::emitLogLine (srvLine ("My.Desk\\0462", 7000));

    ASSERT_TRUE (listener.waitForReports (1, 5s));
    EXPECT_EQ (listener.all()[0].remotes, (std::vector<RemoteEntry> { { "Studio", "10.0.0.7", 5341, { "192.168.7.7" } }, { "My.Desk.2", "10.0.0.7", 7000, { "192.168.7.7" } } }));
}

TEST_F (HandlerLifecycle, QuestionsDuringABrowseLeadToOneMoreBrowseAfterIt)
{
    MDNSHandler handler;
    handler.setRemoteListener (&listener);

    // Several hosts ask at once, during the first browse; none of them waits
    // for it. (A question before a browse starts is answered by that browse.)
    std::this_thread::sleep_for (200ms);
    std::vector<std::thread> askers;
    std::atomic<int> slowQuestions { 0 };

    for (int i = 0; i < 3; ++i)
        askers.emplace_back ([&slowQuestions] {
            const auto asked = Clock::now();
            DiscoveryLog::emitLogLine (questionLine);
            slowQuestions += Clock::now() - asked > 100ms ? 1 : 0;
        });

    for (auto& asker : askers)
        asker.join();

    EXPECT_EQ (slowQuestions, 0) << "a question waited for the browse";
    ASSERT_TRUE (listener.waitForReports (2, MDNSHandler::browseInterval + 2s));
    EXPECT_FALSE (listener.waitForReports (3, 1500ms)) << "more than one browse for the questions";

    // A browse lasts a second after its last reply, so the reports are as far
    // apart as the browses' queries.
    const auto reports = listener.all();
    EXPECT_GE (reports[1].time - reports[0].time, MDNSHandler::browseInterval - sendLeeway) << "the browses came too close";
}

TEST_F (HandlerLifecycle, AQuestionLongAfterTheLastBrowseStartsAnotherAtOnce)
{
    MDNSHandler handler;
    handler.setRemoteListener (&listener);
    ASSERT_TRUE (listener.waitForReports (1, 5s));
    std::this_thread::sleep_for (MDNSHandler::browseInterval);

    DiscoveryLog::emitLogLine (questionLine);
    // Held back, it would start an interval after the question at the earliest.
    EXPECT_TRUE (listener.waitForReports (2, MDNSHandler::browseInterval - sendLeeway)) << "the browse was held back";
}

TEST_F (HandlerLifecycle, HostsAskingAllTheTimeStartOneBrowsePerInterval)
{
    MDNSHandler handler;
    handler.setRemoteListener (&listener);
    const auto start = Clock::now();
    // Asking ends well before the fourth browse starts.
    const auto asking = 3 * MDNSHandler::browseInterval - 500ms;

    // A host asks every 100 ms, as a crowd of mDNS browsers would.
    while (Clock::now() - start < asking)
    {
        DiscoveryLog::emitLogLine (questionLine);
        std::this_thread::sleep_for (100ms);
    }

    // One browse at the start and one per interval; the last one asked for
    // starts after the asking ended.
    ASSERT_TRUE (listener.waitForReports (4, MDNSHandler::browseInterval + 2s));
    EXPECT_FALSE (listener.waitForReports (5, MDNSHandler::browseInterval + 500ms)) << "more browses than intervals";

    const auto reports = listener.all();

    for (std::size_t i = 1; i < reports.size(); ++i)
        EXPECT_GE (reports[i].time - reports[i - 1].time, MDNSHandler::browseInterval - sendLeeway) << "browse " << i;
}

TEST_F (HandlerLifecycle, QuestionForAnotherTypeStartsNoBrowse)
{
    MDNSHandler handler;
    handler.setRemoteListener (&listener);
    // The handler itself browses for this type. If such questions counted, its own queries could
    // set off browse after browse.
    DiscoveryLog::emitLogLine ("10.0.0.9:5353 : question PTR _cmremote._udp.local.\n");

    ASSERT_TRUE (listener.waitForReports (1, 5s));
    EXPECT_FALSE (listener.waitForReports (2, 1500ms));
}

TEST_F (HandlerLifecycle, LinesBetweenBrowsesAreReportedFirstByTheNext)
{
    MDNSHandler handler;
    handler.setRemoteListener (&listener);
    ASSERT_TRUE (listener.waitForReports (1, 5s));

    // No browse is running now, so the renderer has to be kept until the next one reports. The
    // question only makes that browse happen.
    DiscoveryLog::emitLogLine (srvLine ("Early", 5341));
    DiscoveryLog::emitLogLine (questionLine);

    ASSERT_TRUE (listener.waitForReports (2, MDNSHandler::browseInterval + 2s));
    EXPECT_EQ (listener.all()[1].remotes, (std::vector<RemoteEntry> { { "Early", "10.0.0.7", 5341, {} } }));
}

TEST_F (HandlerLifecycle, KeepsTheRenderersOfRecentBrowsesNewestFirst)
{
    const RemoteEntry studio { "Studio", "10.0.0.7", 5341 };
    const RemoteEntry backup { "Backup", "10.0.0.7", 7000 };

    MDNSHandler handler;
    handler.setRemoteListener (&listener);
    DiscoveryLog::emitLogLine (srvLine ("Studio", 5341));
    EXPECT_TRUE (handler.getRecentRemotes().empty()) << "nothing before the browse ends";

    ASSERT_TRUE (listener.waitForReports (1, 5s));
    // Read right after the report, so the handler must update this list before it calls the
    // listener.
    EXPECT_EQ (handler.getRecentRemotes(), std::vector<RemoteEntry> { studio });

    DiscoveryLog::emitLogLine (srvLine ("Backup", 7000));
    DiscoveryLog::emitLogLine (questionLine);
    ASSERT_TRUE (listener.waitForReports (2, MDNSHandler::browseInterval + 2s));
    // The second browse heard only Backup. Studio stays from the first one and moves behind it.
    EXPECT_EQ (handler.getRecentRemotes(), (std::vector<RemoteEntry> { backup, studio }));
}

TEST_F (HandlerLifecycle, RaiseCommandRejectsUnknownCommands)
{
    MDNSHandler handler;
    // The value 4 names no command. If one is ever added with that number, this test needs
    // another.
    EXPECT_THROW (handler.raiseCommand (static_cast<MDNSHandler::HandlerCommand> (4)), std::out_of_range);
}

TEST_F (HandlerLifecycle, StartedResponderStopsWithTheHandler)
{
    // The checks that matter come in TearDown: the threads of both the browse and the responder
    // must have ended with the handler.
    MDNSHandler handler;
    handler.setHostName ("studio");
    handler.setServicePort (5342);
    handler.setServiceType ("_cmplugin._udp.local.");
    handler.raiseCommand (MDNSHandler::HandlerCommand::start);
    handler.setRemoteListener (&listener);
    ASSERT_TRUE (listener.waitForReports (1, 5s));
}

TEST (PrimaryAddress, IsLoopbackWithoutUsableInterface)
{
    EXPECT_EQ (MDNSHandler::primaryIPv4Address(), htonl (0x7F000001));
}
} // namespace
