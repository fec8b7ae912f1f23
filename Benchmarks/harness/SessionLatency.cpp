// A renderer's report on its way to its value in another host process of the
// computer: 128 instances over 4 host processes (this one, which holds the
// report port and relays it, and three it starts), a renderer on loopback
// that reports a new position for one object at a time, 500 reports a second,
// every object in turn. Each process stamps the moment an instance's x takes
// the reported value, on the clock all processes of the computer share.
// Prints one JSON object: the latencies in the other processes (relayed) and
// in this one (no relay), median, 99th percentile and worst, and how many
// reports never arrived. With --smoke it sends two rounds only.
//
//   cm_session_latency [--smoke]
//   cm_session_latency member <instances> <network>    one of the other processes,
//       started by the first inside the network namespace it names (its tag)

#include "LoopbackPeer.h"
#include "NetworkIsolation.h"
#include "ObjectInstances.h"
#include "OscDatagramBuilder.h"

#include "session/ProcessIdentity.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace
{
using namespace cmachine;
using namespace cmachine::bench;
using Clock = std::chrono::steady_clock;

constexpr int processes = 4;
constexpr int instancesEach = 32;
constexpr int objects = processes * instancesEach;
constexpr auto reportInterval = std::chrono::milliseconds (2);
constexpr std::uint16_t reportPort = 5342;

std::int64_t nowNs() { return std::chrono::duration_cast<std::chrono::nanoseconds> (Clock::now().time_since_epoch()).count(); }

/** The x the renderer reports for every object in a round: a new one each round. */
float reportedX (int round) { return 0.01f * static_cast<float> (1 + round % 98); }

int hundredths (float x) { return static_cast<int> (std::lround (x * 100.0f)); }

/** When each instance's x took a new value: object, x in hundredths, clock. */
struct Applied
{
    int object;
    int x;
    std::int64_t at;
};

class AppliedValues
{
public:
    explicit AppliedValues (const ObjectInstances& instancesToWatch) : instances (instancesToWatch)
    {
        seen.reserve (100000);

        for (int index = 0; index < instances.size(); ++index)
            watchers.push_back (std::make_unique<Watcher> (*this, instances[index]));
    }

    const std::vector<Applied>& all() const { return seen; }

private:
    /** Parameters call their listeners on the thread that set them: here the
        message thread, which applies the renderer's reports. */
    struct Watcher : private juce::AudioProcessorParameter::Listener
    {
        Watcher (AppliedValues& ownerToTell, CPlugin& pluginToWatch) : owner (ownerToTell), plugin (pluginToWatch)
        {
            plugin.getParameters()[ParameterIndex::x]->addListener (this);
        }

        ~Watcher() override { plugin.getParameters()[ParameterIndex::x]->removeListener (this); }

        void parameterValueChanged (int, float value) override
        {
            if (owner.seen.size() < owner.seen.capacity())
                owner.seen.push_back ({ plugin.getObjectNumber(), hundredths (value), nowNs() });
        }

        void parameterGestureChanged (int, bool) override {}

        AppliedValues& owner;
        CPlugin& plugin;
    };

    const ObjectInstances& instances;
    std::vector<std::unique_ptr<Watcher>> watchers;
    std::vector<Applied> seen;
};

//==============================================================================
/** One of the other host processes: its instances, until its input closes;
    then what they took. */
int runMember (int count)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    const ObjectInstances instances (count, ObjectInstances::Timer::running);
    AppliedValues applied (instances);
    std::atomic<bool> inputClosed { false };
    std::thread watcher ([&inputClosed] {
        char ignored[64];

        while (read (STDIN_FILENO, ignored, sizeof (ignored)) > 0)
            continue;

        inputClosed = true;
    });

    std::printf ("ready %d\n", instances[0].getObjectNumber());
    std::fflush (stdout);

    while (! inputClosed)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);

    watcher.join();

    for (const auto& value : applied.all())
        std::printf ("applied %d %d %lld\n", value.object, value.x, static_cast<long long> (value.at));

    std::printf ("done\n");
    return 0;
}

struct Member
{
    pid_t pid = -1;
    int input = -1;
    FILE* output = nullptr;
};

bool startMember (Member& member)
{
    int toChild[2], fromChild[2];

    if (pipe2 (toChild, O_CLOEXEC) != 0 || pipe2 (fromChild, O_CLOEXEC) != 0)
        return false;

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_adddup2 (&actions, toChild[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2 (&actions, fromChild[1], STDOUT_FILENO);
    std::string self = "/proc/self/exe", mode = "member", count = std::to_string (instancesEach);
    auto network = ProcessIdentity::networkTag();
    char* arguments[] = { self.data(), mode.data(), count.data(), network.data(), nullptr };
    const auto spawned = posix_spawn (&member.pid, self.c_str(), &actions, nullptr, arguments, environ);
    posix_spawn_file_actions_destroy (&actions);
    close (toChild[0]);
    close (fromChild[1]);
    member.input = toChild[1];
    member.output = fdopen (fromChild[0], "r");
    return spawned == 0 && member.output != nullptr;
}

/** The first object number of the member's instances, once they run. */
int awaitReady (Member& member)
{
    char line[128];
    int first = 0;
    return std::fgets (line, sizeof (line), member.output) != nullptr && std::sscanf (line, "ready %d", &first) == 1 ? first : 0;
}

std::vector<Applied> collect (Member& member)
{
    close (member.input);
    std::vector<Applied> applied;
    char line[128];

    while (std::fgets (line, sizeof (line), member.output) != nullptr && std::string (line) != "done\n")
    {
        Applied value {};
        long long at = 0;

        if (std::sscanf (line, "applied %d %d %lld", &value.object, &value.x, &at) == 3)
            applied.push_back ({ value.object, value.x, at });
    }

    std::fclose (member.output);
    int status = 0;
    waitpid (member.pid, &status, 0);
    return applied;
}

//==============================================================================
struct Sent
{
    int object;
    int x;
    std::int64_t at;
};

/** Reports every object's new position in turn, round after round, on a
    thread of its own while the message thread applies them. */
std::vector<Sent> sendReports (int rounds)
{
    LoopbackPeer renderer (0);
    std::vector<Sent> sent;
    sent.reserve (static_cast<std::size_t> (rounds * objects));
    auto next = Clock::now();

    for (int round = 0; round < rounds; ++round)
    {
        for (int object = 1; object <= objects; ++object)
        {
            std::this_thread::sleep_until (next);
            next += reportInterval;
            const auto x = reportedX (round);
            const auto datagram = OscDatagramBuilder ("/cm/plugin/obj/pos/xyz/" + std::to_string (object)).addFloat (x).addFloat (0.5f).addFloat (0.5f).build();
            sent.push_back ({ object, hundredths (x), nowNs() });
            renderer.sendTo (reportPort, datagram.data(), datagram.size());
        }
    }

    return sent;
}

double percentileUs (std::vector<std::int64_t> values, double q)
{
    if (values.empty())
        return 0.0;

    std::sort (values.begin(), values.end());
    const auto rank = static_cast<std::size_t> (std::ceil (q * static_cast<double> (values.size())));
    return static_cast<double> (values[rank == 0 ? 0 : rank - 1]) / 1000.0;
}

void printLatencies (const char* name, const std::vector<std::int64_t>& latencies)
{
    std::printf ("\"%s\": {\"reports\": %zu, \"p50_us\": %.1f, \"p99_us\": %.1f, \"worst_us\": %.1f}", name, latencies.size(),
                 percentileUs (latencies, 0.5), percentileUs (latencies, 0.99), percentileUs (latencies, 1.0));
}

int runHub (bool smoke)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    // This process's instances come first: it holds the port and numbers 1 to 32.
    const ObjectInstances instances (instancesEach, ObjectInstances::Timer::running);
    AppliedValues applied (instances);
    std::vector<Member> members (processes - 1);

    for (std::size_t index = 0; index < members.size(); ++index)
    {
        const auto expected = 1 + instancesEach * static_cast<int> (index + 1);

        if (! startMember (members[index]) || awaitReady (members[index]) != expected)
        {
            std::fprintf (stderr, "host process %zu did not start with object %d\n", index + 2, expected);
            return 1;
        }
    }

    // The others have told of their instances and set their sources.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (1000);

    std::vector<Sent> sent;
    std::atomic<bool> sending { true };
    std::thread renderer ([&] {
        sent = sendReports (smoke ? 2 : 40);
        sending = false;
    });

    while (sending)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);

    renderer.join();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (500);

    std::map<std::pair<int, int>, std::int64_t> sentAt;

    for (const auto& report : sent)
        sentAt[{ report.object, report.x }] = report.at;

    std::vector<std::int64_t> relayed, own;
    const auto measure = [&] (const std::vector<Applied>& values, std::vector<std::int64_t>& into) {
        for (const auto& value : values)
            if (const auto found = sentAt.find ({ value.object, value.x }); found != sentAt.end())
            {
                into.push_back (value.at - found->second);
                sentAt.erase (found);
            }
    };

    measure (applied.all(), own);

    for (auto& member : members)
        measure (collect (member), relayed);

    std::printf ("{\"processes\": %d, \"instances\": %d, \"reports\": %zu, \"interval_ms\": %d, ", processes, objects, sent.size(),
                 static_cast<int> (reportInterval.count()));
    printLatencies ("relayed", relayed);
    std::printf (", ");
    printLatencies ("own", own);
    std::printf (", \"lost\": %zu}\n", sentAt.size());
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    // The other processes must meet the first in its network namespace; any
    // process elsewhere leaves the machine's network first.
    const auto member = argc == 4 && std::string (argv[1]) == "member";
    const auto inFirstsNetwork = member && cmachine::ProcessIdentity::networkTag() == argv[3];

    if (! inFirstsNetwork && ! cmachine::isolation::isolateFromMachineNetwork())
    {
        std::fprintf (stderr, "cannot leave the machine's network; run as root or inside unshare -n\n");
        return 1;
    }

    if (member)
        return runMember (std::max (1, std::stoi (argv[2])));

    return runHub (argc > 1 && std::string (argv[1]) == "--smoke");
}
