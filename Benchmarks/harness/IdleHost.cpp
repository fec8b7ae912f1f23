// What a session that nobody touches costs: nothing changing, no renderer
// answering. Prints one JSON object.
//
//     cm_idle_host ours|baseline [instances] [warm-up s] [window s] [windows]
//
// One host process with that many instances of one plug-in, loaded through
// JUCE's VST3 hosting: the CPU time all its threads use per wall second over
// fixed windows after a warm-up, the resident memory that each added instance
// brings, and what the plug-in's own threads used and how often they woke.
//
//     cm_idle_host paired [instances] [warm-up s] [window s] [windows]
//
// Two such host processes at once, one with ours and one with the empty
// plug-in, measured over the same windows: each window's difference of their
// CPU shares, so that whatever else loads the machine during a window weighs
// on both sides of that window alike. The median and quartiles of the
// differences.
//
//     cm_idle_host tick [instances] [warm-up s] [window s] [windows]
//
// Instances created in this process, with the controller's tick run from
// here every 50 ms and timed in the message thread's CPU time: the tick's
// own cost, free of what a host does on the same thread, and the plug-in's
// threads beside it.
//
//     cm_idle_host spread [instances] [warm-up s] [window s] [windows]
//
// The same instances in four host processes of one computer, which form one
// session, against all of them in one host process of a computer of its own
// (a network namespace of its own), each beside as many host processes with
// the empty plug-in: per window, what the plug-in costs in the four less
// what it costs in the one, so that what four hosts cost rather than one does
// not count, nor a change in the machine's load within the window.

#include "NetworkIsolation.h"
#include "ObjectInstances.h"
#include "OwnThreads.h"
#include "ProcessUsage.h"
#include "ThreadCpuClock.h"
#include "Vst3Session.h"

#include "session/ProcessIdentity.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace
{
using namespace cmachine::bench;

struct Settings
{
    std::string mode = "ours";
    int instances = 128;
    int warmUpSeconds = 4;
    double windowSeconds = 4;
    int windows = 5;
};

Settings readSettings (int argc, char** argv)
{
    Settings settings;
    const auto number = [&] (int index, double fallback) { return argc > index ? std::max (1.0, std::stod (argv[index])) : fallback; };

    if (argc > 1)
        settings.mode = argv[1];

    settings.instances = static_cast<int> (number (2, settings.instances));
    settings.warmUpSeconds = static_cast<int> (number (3, settings.warmUpSeconds));
    settings.windowSeconds = number (4, settings.windowSeconds);
    settings.windows = static_cast<int> (number (5, settings.windows));
    return settings;
}

double quantile (std::vector<double> values, double fraction)
{
    std::sort (values.begin(), values.end());
    const auto position = fraction * static_cast<double> (values.size() - 1);
    const auto below = static_cast<std::size_t> (position);
    const auto above = std::min (below + 1, values.size() - 1);
    return values[below] + (position - static_cast<double> (below)) * (values[above] - values[below]);
}

double median (const std::vector<double>& values) { return quantile (values, 0.5); }

void printList (const char* key, const std::vector<double>& values)
{
    std::printf ("\"%s\": [", key);

    for (std::size_t index = 0; index < values.size(); ++index)
        std::printf ("%s%.5f", index == 0 ? "" : ", ", values[index]);

    std::printf ("]");
}

double wallSeconds() { return juce::Time::getMillisecondCounterHiRes() / 1000.0; }

/** What the plug-in's threads did over the measuring windows, per thread
    name: CPU time per wall second and wake-ups per second, and their CPU time
    per second per instance. */
void printOwnThreads (const OwnThreads::Readings& before, const OwnThreads::Readings& after, double seconds, int instances)
{
    std::printf ("\"own_threads\": {");
    double total = 0.0;
    auto first = true;

    for (const auto& [name, usage] : OwnThreads::between (before, after))
    {
        std::printf ("%s\"%s\": {\"threads\": %d, \"cpu_us_per_s\": %.2f, \"wake_ups_per_s\": %.2f}", first ? "" : ", ",
                     name.c_str(), usage.threads, 1.0e6 * usage.cpuSeconds / seconds,
                     static_cast<double> (usage.wakeUps) / seconds);
        total += usage.cpuSeconds;
        first = false;
    }

    std::printf ("}, \"own_threads_cpu_us_per_s_per_instance\": %.4f", 1.0e6 * total / seconds / instances);
}

//==============================================================================
juce::File bundleOf (const std::string& plugin)
{
    // The module lies in <bundle>.vst3/Contents/<architecture>/.
    const juce::File module (plugin == "baseline" ? CM_BASELINE_VST3_MODULE : CM_PLUGIN_VST3_MODULE);
    return module.getParentDirectory().getParentDirectory().getParentDirectory();
}

bool loadInstances (Vst3Session& session, const Settings& settings, const std::string& plugin, std::int64_t& residentWithFirst)
{
    while (session.size() < settings.instances)
    {
        if (! session.addInstance())
        {
            std::fprintf (stderr, "cannot load instance %d of %s\n", session.size() + 1, plugin.c_str());
            return false;
        }

        if (session.size() == 1)
            residentWithFirst = ProcessUsage::residentKib();
    }

    return true;
}

/** The host's message loop runs through the window, as it does in a host that
    waits for something to happen. */
double cpuShareOver (double seconds)
{
    const auto cpuBefore = ProcessUsage::cpuSeconds();
    const auto wallBefore = wallSeconds();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (static_cast<int> (seconds * 1000));
    return (ProcessUsage::cpuSeconds() - cpuBefore) / (wallSeconds() - wallBefore);
}

int runOneHost (const Settings& settings)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    Vst3Session session (bundleOf (settings.mode));
    const auto residentBefore = ProcessUsage::residentKib();
    std::int64_t residentWithFirst = 0;
    const auto loadStart = wallSeconds();

    if (! loadInstances (session, settings, settings.mode, residentWithFirst))
        return 1;

    const auto loadSeconds = wallSeconds() - loadStart;
    const auto residentWithAll = ProcessUsage::residentKib();

    cpuShareOver (settings.warmUpSeconds);
    std::vector<double> shares;
    const auto threadsBefore = OwnThreads::read();
    const auto measuringStart = wallSeconds();

    for (int window = 0; window < settings.windows; ++window)
        shares.push_back (cpuShareOver (settings.windowSeconds));

    const auto measured = wallSeconds() - measuringStart;
    const auto threadsAfter = OwnThreads::read();

    std::printf ("{\"plugin\": \"%s\", \"instances\": %d, \"load_seconds\": %.3f, \"window_seconds\": %g, ",
                 settings.mode.c_str(), session.size(), loadSeconds, settings.windowSeconds);
    printList ("cpu_share", shares);
    std::printf (", \"cpu_share_median\": %.5f, \"resident_kib_before\": %lld, \"resident_kib_with_first\": %lld, "
                 "\"resident_kib_with_all\": %lld, \"resident_kib_per_added_instance\": %.1f, ",
                 median (shares), static_cast<long long> (residentBefore), static_cast<long long> (residentWithFirst),
                 static_cast<long long> (residentWithAll),
                 static_cast<double> (residentWithAll - residentWithFirst) / std::max (1, session.size() - 1));
    printOwnThreads (threadsBefore, threadsAfter, measured, session.size());
    std::printf ("}\n");
    return 0;
}

//==============================================================================
/** A host of the paired run: loads its instances, says "ready" and runs its
    message loop until its standard input closes. */
int serveHost (const Settings& settings, const std::string& plugin)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    Vst3Session session (bundleOf (plugin));
    std::int64_t residentWithFirst = 0;

    if (! loadInstances (session, settings, plugin, residentWithFirst))
        return 1;

    std::atomic<bool> inputClosed { false };
    std::thread watcher ([&inputClosed] {
        char ignored[64];

        while (read (STDIN_FILENO, ignored, sizeof (ignored)) > 0)
            continue;

        inputClosed = true;
    });

    std::printf ("ready\n");
    std::fflush (stdout);

    // Both hosts of a pair check as often, so this costs them alike.
    while (! inputClosed)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1000);

    watcher.join();
    return 0;
}

struct HostProcess
{
    pid_t pid = -1;
    int input = -1;
    FILE* output = nullptr;
    clockid_t cpuClock {};

    double cpuSeconds() const
    {
        timespec time {};
        clock_gettime (cpuClock, &time);
        return static_cast<double> (time.tv_sec) + static_cast<double> (time.tv_nsec) / 1.0e9;
    }
};

/** Starts a host of a paired or spread run. One "apart" makes a computer of
    its own (a network namespace); the others stay in this one's. */
bool startHost (const Settings& settings, const std::string& plugin, HostProcess& host, bool apart = false)
{
    // Close-on-exec, so that the other host never holds this one's input
    // open: its end would never come.
    int toChild[2], fromChild[2];

    if (pipe2 (toChild, O_CLOEXEC) != 0 || pipe2 (fromChild, O_CLOEXEC) != 0)
        return false;

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_adddup2 (&actions, toChild[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2 (&actions, fromChild[1], STDOUT_FILENO);

    const auto instances = std::to_string (settings.instances);
    std::string self = "/proc/self/exe", serve = "serve", kind = plugin;
    auto network = apart ? std::string ("apart") : cmachine::ProcessIdentity::networkTag();
    char* arguments[] = { self.data(), serve.data(), kind.data(), const_cast<char*> (instances.c_str()), network.data(), nullptr };
    const auto spawned = posix_spawn (&host.pid, self.c_str(), &actions, nullptr, arguments, environ);
    posix_spawn_file_actions_destroy (&actions);
    close (toChild[0]);
    close (fromChild[1]);
    host.input = toChild[1];
    host.output = fdopen (fromChild[0], "r");
    return spawned == 0 && host.output != nullptr && clock_getcpuclockid (host.pid, &host.cpuClock) == 0;
}

bool awaitReady (HostProcess& host)
{
    char line[64];
    return std::fgets (line, sizeof (line), host.output) != nullptr && std::string (line) == "ready\n";
}

bool stopHost (HostProcess& host)
{
    close (host.input);
    int status = 0;
    waitpid (host.pid, &status, 0);
    std::fclose (host.output);
    return WIFEXITED (status) && WEXITSTATUS (status) == 0;
}

int runPairedHosts (const Settings& settings)
{
    HostProcess ours, empty;

    if (! startHost (settings, "ours", ours) || ! startHost (settings, "baseline", empty))
    {
        std::fprintf (stderr, "cannot start the host processes\n");
        return 1;
    }

    const auto ready = awaitReady (ours) && awaitReady (empty);
    std::vector<double> oursShares, emptyShares, differences;

    if (ready)
    {
        std::this_thread::sleep_for (std::chrono::seconds (settings.warmUpSeconds));

        for (int window = 0; window < settings.windows; ++window)
        {
            const auto wallBefore = wallSeconds();
            const auto oursBefore = ours.cpuSeconds(), emptyBefore = empty.cpuSeconds();
            std::this_thread::sleep_for (std::chrono::duration<double> (settings.windowSeconds));
            const auto oursAfter = ours.cpuSeconds(), emptyAfter = empty.cpuSeconds();
            const auto wall = wallSeconds() - wallBefore;
            oursShares.push_back ((oursAfter - oursBefore) / wall);
            emptyShares.push_back ((emptyAfter - emptyBefore) / wall);
            differences.push_back (oursShares.back() - emptyShares.back());
        }
    }

    const auto stopped = stopHost (ours) && stopHost (empty);

    if (! ready || ! stopped)
    {
        std::fprintf (stderr, "a host process failed\n");
        return 1;
    }

    std::printf ("{\"instances\": %d, \"window_seconds\": %g, ", settings.instances, settings.windowSeconds);
    printList ("ours_share", oursShares);
    std::printf (", ");
    printList ("empty_share", emptyShares);
    std::printf (", ");
    printList ("difference", differences);
    std::printf (", \"difference_median\": %.5f, \"difference_q1\": %.5f, \"difference_q3\": %.5f, "
                 "\"ours_share_median\": %.5f, \"empty_share_median\": %.5f}\n",
                 median (differences), quantile (differences, 0.25), quantile (differences, 0.75), median (oursShares),
                 median (emptyShares));
    return 0;
}

//==============================================================================
/** The CPU share of each host over the window, in the order given. */
std::vector<double> sharesOver (const std::vector<HostProcess*>& hosts, double seconds)
{
    std::vector<double> before;

    for (const auto* host : hosts)
        before.push_back (host->cpuSeconds());

    const auto wallBefore = wallSeconds();
    std::this_thread::sleep_for (std::chrono::duration<double> (seconds));
    const auto wall = wallSeconds() - wallBefore;
    std::vector<double> shares;

    for (std::size_t index = 0; index < hosts.size(); ++index)
        shares.push_back ((hosts[index]->cpuSeconds() - before[index]) / wall);

    return shares;
}

int runSpreadHosts (const Settings& settings)
{
    constexpr int processes = 4;
    auto each = settings;
    each.instances = std::max (1, settings.instances / processes);
    std::vector<HostProcess> ours (processes), empty (processes);
    HostProcess oursAlone, emptyAlone;
    auto started = true;

    // One after another, as a host starts its plug-in processes: they number
    // their instances in turn.
    for (auto& host : ours)
        started = started && startHost (each, "ours", host) && awaitReady (host);

    for (auto& host : empty)
        started = started && startHost (each, "baseline", host) && awaitReady (host);

    started = started && startHost (settings, "ours", oursAlone, true) && startHost (settings, "baseline", emptyAlone, true)
        && awaitReady (oursAlone) && awaitReady (emptyAlone);

    std::vector<HostProcess*> hosts { &oursAlone, &emptyAlone };

    for (int index = 0; index < processes; ++index)
    {
        hosts.push_back (&ours[static_cast<std::size_t> (index)]);
        hosts.push_back (&empty[static_cast<std::size_t> (index)]);
    }

    std::vector<double> spreadCosts, aloneCosts, differences;

    if (started)
    {
        std::this_thread::sleep_for (std::chrono::seconds (settings.warmUpSeconds));

        for (int window = 0; window < settings.windows; ++window)
        {
            const auto shares = sharesOver (hosts, settings.windowSeconds);
            auto spread = 0.0;

            // Ours and the empty plug-in's host alternate after the two alone.
            for (std::size_t index = 2; index < shares.size(); index += 2)
                spread += shares[index] - shares[index + 1];

            spreadCosts.push_back (spread);
            aloneCosts.push_back (shares[0] - shares[1]);
            differences.push_back (spread - aloneCosts.back());
        }
    }

    auto stopped = true;

    for (auto* host : hosts)
        stopped = (host->pid < 0 || stopHost (*host)) && stopped;

    if (! started || ! stopped)
    {
        std::fprintf (stderr, "a host process failed\n");
        return 1;
    }

    std::printf ("{\"instances\": %d, \"processes\": %d, \"window_seconds\": %g, ", each.instances * processes, processes,
                 settings.windowSeconds);
    printList ("spread_cost", spreadCosts);
    std::printf (", ");
    printList ("alone_cost", aloneCosts);
    std::printf (", ");
    printList ("difference", differences);
    std::printf (", \"difference_median\": %.5f, \"difference_q1\": %.5f, \"difference_q3\": %.5f, "
                 "\"spread_cost_median\": %.5f, \"alone_cost_median\": %.5f}\n",
                 median (differences), quantile (differences, 0.25), quantile (differences, 0.75), median (spreadCosts),
                 median (aloneCosts));
    return 0;
}

//==============================================================================
/** The controller's tick, run every 50 ms on the message thread as its own
    timer runs it, and timed. */
class TimedTick : private juce::Timer
{
public:
    TimedTick() { startTimer (cmachine::CController::defaultTimerPeriodMs); }
    ~TimedTick() override { stopTimer(); }

    double cpuSeconds = 0.0;
    int ticks = 0;

private:
    void timerCallback() override
    {
        const auto start = ThreadCpuClock::now();
        ObjectInstances::controller().timerCallback();
        cpuSeconds += ThreadCpuClock::now() - start;
        ++ticks;
    }
};

int runTimedTicks (const Settings& settings)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    const ObjectInstances instances (settings.instances, ObjectInstances::Timer::stopped);
    TimedTick tick;
    auto* messageManager = juce::MessageManager::getInstance();
    messageManager->runDispatchLoopUntil (settings.warmUpSeconds * 1000);

    std::vector<double> perSecondPerInstance, perTick;
    const auto threadsBefore = OwnThreads::read();
    const auto measuringStart = wallSeconds();

    for (int window = 0; window < settings.windows; ++window)
    {
        const auto cpuBefore = tick.cpuSeconds;
        const auto ticksBefore = tick.ticks;
        const auto wallBefore = wallSeconds();
        messageManager->runDispatchLoopUntil (static_cast<int> (settings.windowSeconds * 1000));
        const auto cpu = tick.cpuSeconds - cpuBefore;
        perSecondPerInstance.push_back (1.0e6 * cpu / (wallSeconds() - wallBefore) / instances.size());
        perTick.push_back (1.0e6 * cpu / std::max (1, tick.ticks - ticksBefore));
    }

    const auto measured = wallSeconds() - measuringStart;
    const auto threadsAfter = OwnThreads::read();

    std::printf ("{\"instances\": %d, \"window_seconds\": %g, ", instances.size(), settings.windowSeconds);
    printList ("tick_cpu_us_per_s_per_instance", perSecondPerInstance);
    std::printf (", \"tick_cpu_us_per_s_per_instance_median\": %.4f, \"tick_cpu_us_median\": %.2f, ",
                 median (perSecondPerInstance), median (perTick));
    printOwnThreads (threadsBefore, threadsAfter, measured, instances.size());
    std::printf ("}\n");
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    // A host of a paired or spread run: cm_idle_host serve ours|baseline
    // instances network, started by the run in its network namespace (which
    // the network names), or "apart" in one of its own.
    const auto serving = argc > 4 && std::string (argv[1]) == "serve";
    const auto apart = serving && std::string (argv[4]) == "apart";
    const auto inRunsNetwork = serving && cmachine::ProcessIdentity::networkTag() == argv[4];
    const auto isolated = apart ? cmachine::isolation::isolateInNetworkOfItsOwn()
                                : inRunsNetwork || cmachine::isolation::isolateFromMachineNetwork();

    if (! isolated)
    {
        std::fprintf (stderr, "cannot leave the machine's network; run as root or inside unshare -n\n");
        return 1;
    }

    if (serving)
    {
        Settings settings;
        settings.instances = std::max (1, std::stoi (argv[3]));
        return serveHost (settings, argv[2]);
    }

    const auto settings = readSettings (argc, argv);

    if (settings.mode == "paired")
        return runPairedHosts (settings);

    if (settings.mode == "tick")
        return runTimedTicks (settings);

    if (settings.mode == "spread")
        return runSpreadHosts (settings);

    return runOneHost (settings);
}
