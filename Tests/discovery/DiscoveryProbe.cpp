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

#include "ProcessFigures.h"

#include "discovery/DiscoveryLog.h"
#include "discovery/LineGate.h"
#include "discovery/MDNSHandler.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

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

    std::fprintf (stderr, "unknown mode %s\n", argv[1]);
    return 2;
}
