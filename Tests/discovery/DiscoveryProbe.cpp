// Runs the discovery handler, or its responder alone, and prints what happens,
// one line per event, for the namespace scenarios. It opens mDNS sockets:
// run it only inside a network namespace made for the test.
//
//   cm_discovery_probe handler <host label> <seconds>
//       THREADS <count>                                       threads before the handler
//       ADDRESS_SANITIZER 0|1                                 whether freed memory stays held
//       REPORT <ms since start> <name>|<address>|<port>;...   each browse result
//       DESTROYED <ms>                                        handler gone
//   cm_discovery_probe responder <host label> <seconds>
//       LINE <engine line>                                    every engine line
//   cm_discovery_probe session <host label> <seconds>
//       Runs the handler announcing a session; each line on standard input
//       "drive N,N,..." (or "drive" alone for none) changes what it drives.
//       ADDRESS_SANITIZER 0|1                                 whether freed memory stays held
//       OTHERS <ms> <name>|<address>|<N,N,...>;...            the other computers, on each change

#include "ProcessFigures.h"

#include "discovery/DiscoveryLog.h"
#include "discovery/LineGate.h"
#include "discovery/MDNSHandler.h"

#include <chrono>
#include <ctime>
#include <iostream>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace cmachine;

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define CM_ADDRESS_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) && ! defined(CM_ADDRESS_SANITIZER)
#define CM_ADDRESS_SANITIZER 1
#endif

namespace
{
using Clock = std::chrono::steady_clock;

#ifdef CM_ADDRESS_SANITIZER
constexpr int addressSanitizer = 1;
#else
constexpr int addressSanitizer = 0;
#endif
const auto started = Clock::now();
std::mutex outputLock;

long long elapsedMs() { return std::chrono::duration_cast<std::chrono::milliseconds> (Clock::now() - started).count(); }

void printLine (const std::string& text)
{
    const std::lock_guard<std::mutex> lock (outputLock);
    std::fputs (text.c_str(), stdout);
    std::fflush (stdout);
}

class PrintingListener : public RemoteListener
{
public:
    void applyDiscoveredRemotes (const std::vector<RemoteEntry>& remotes, const RemoteCache&) override
    {
        std::string text = "REPORT " + std::to_string (elapsedMs()) + " ";

        for (const auto& remote : remotes)
            text += remote.name + "|" + remote.address + "|" + std::to_string (remote.port) + ";";

        printLine (text + "\n");
    }
};

int runHandler (const std::string& host, int seconds)
{
    // A sanitizer runtime may start a thread of its own with the first thread
    // of the process; let it do so before the count.
    std::thread ([] {}).join();
    printLine ("THREADS " + std::to_string (testing::threadCount()) + "\n");
    printLine ("ADDRESS_SANITIZER " + std::to_string (addressSanitizer) + "\n");

    PrintingListener listener;

    {
        MDNSHandler handler;
        handler.setHostName (host);
        handler.setServicePort (5342);
        handler.setServiceType ("_cmplugin._udp.local.");
        handler.setRemoteListener (&listener);
        handler.raiseCommand (MDNSHandler::HandlerCommand::start);
        std::this_thread::sleep_for (std::chrono::seconds (seconds));
    }

    printLine ("DESTROYED " + std::to_string (elapsedMs()) + "\n");
    return 0;
}

std::string describeOthers (const std::vector<OtherComputers::Computer>& computers)
{
    std::string text;

    for (const auto& computer : computers)
    {
        std::string objects;

        for (int number = 1; number <= SessionAnnouncement::highestObject; ++number)
            if (computer.session.drives (number))
                objects += (objects.empty() ? "" : ",") + std::to_string (number);

        text += computer.name + "|" + computer.address + "|" + objects + ";";
    }

    return text;
}

/** What a "drive N,N,..." line asks for, counting the revision on. */
SessionAnnouncement sessionOf (const std::string& objects, std::uint32_t revision)
{
    SessionAnnouncement session;
    session.revision = revision;
    std::size_t start = 0;

    while (start < objects.size())
    {
        const auto comma = objects.find (',', start);
        session.setDriven (std::atoi (objects.substr (start, comma - start).c_str()), true);
        start = comma == std::string::npos ? objects.size() : comma + 1;
    }

    return session;
}

int runSession (const std::string& host, int seconds)
{
    printLine ("ADDRESS_SANITIZER " + std::to_string (addressSanitizer) + "\n");
    MDNSHandler handler;
    handler.setHostName (host);
    handler.setServicePort (5342);
    handler.setServiceType ("_cmplugin._udp.local.");
    // Counted on from the time it started, so that a host started again is newer.
    auto revision = static_cast<std::uint32_t> (std::time (nullptr));
    handler.setSession (sessionOf ({}, revision));
    handler.raiseCommand (MDNSHandler::HandlerCommand::start);

    // Standard input is read on a thread of its own, which outlives the
    // handler: it only hands lines over.
    static std::mutex commandLock;
    static std::vector<std::string> commands;
    std::thread ([] {
        std::string line;

        while (std::getline (std::cin, line))
        {
            const std::lock_guard<std::mutex> lock (commandLock);
            commands.push_back (line);
        }
    }).detach();

    std::string shown;
    const auto end = Clock::now() + std::chrono::seconds (seconds);

    while (Clock::now() < end)
    {
        {
            const std::lock_guard<std::mutex> lock (commandLock);

            for (const auto& line : commands)
                if (line.rfind ("drive", 0) == 0)
                    handler.setSession (sessionOf (line.size() > 6 ? line.substr (6) : std::string(), ++revision));

            commands.clear();
        }

        if (const auto others = describeOthers (handler.getOtherComputers()); others != shown)
        {
            printLine ("OTHERS " + std::to_string (elapsedMs()) + " " + others + "\n");
            shown = others;
        }

        std::this_thread::sleep_for (std::chrono::milliseconds (20));
    }

    return 0;
}

int runResponder (const std::string& host, int seconds)
{
    auto gate = std::make_shared<LineGate> ([] (const std::string& line) { printLine ("LINE " + line); });
    DiscoveryLog::install (gate);

    {
        AdvertisedService service;
        service.configure ({ host, "_cmplugin._udp.local.", 5342 });
        service.startResponder();
        std::this_thread::sleep_for (std::chrono::seconds (seconds));
    }

    DiscoveryLog::uninstall (*gate);
    gate->close();
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 4)
    {
        std::fprintf (stderr, "usage: %s handler|responder <host label> <seconds>\n", argv[0]);
        return 2;
    }

    const std::string mode = argv[1];
    const int seconds = std::atoi (argv[3]);

    if (mode == "handler")
        return runHandler (argv[2], seconds);

    if (mode == "responder")
        return runResponder (argv[2], seconds);

    if (mode == "session")
    {
        const auto code = runSession (argv[2], seconds);
        printLine ("DESTROYED " + std::to_string (elapsedMs()) + "\n");
        // The thread that reads standard input may still wait there.
        std::fflush (stdout);
        std::_Exit (code);
    }

    std::fprintf (stderr, "unknown mode %s\n", argv[1]);
    return 2;
}
