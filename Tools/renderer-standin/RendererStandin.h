#pragma once

#include "CircleAnimation.h"
#include "Console.h"
#include "Ipv4Endpoint.h"
#include "Periodic.h"
#include "PluginHosts.h"
#include "RendererState.h"
#include "ServiceAnnouncer.h"
#include "StandinOptions.h"
#include "UdpEndpoint.h"

#include <atomic>
#include <memory>
#include <optional>
#include <string>

namespace cmachine::standin
{
/** Takes the renderer's place for the plug-ins on the network.

    It receives their OSC messages on the renderer's port, shows them, keeps
    the objects' state and answers requests with it. While a plug-in host
    talks to it, it reports the objects that host uses every second, so that
    the host's link counts as alive (the plug-in wants an object message at
    least every 5 s). Animated objects move on a circle through the same
    messages, so the plug-ins' parameters follow them. */
class RendererStandin
{
public:
    static constexpr std::uint16_t oscPort = 5341;
    static constexpr std::uint16_t pluginPort = 5342;

    RendererStandin (const StandinOptions& options, Console& console);

    /** Opens the OSC port, then starts advertising; the reason when either
        cannot be done. */
    std::optional<std::string> start();

    /** Serves the plug-ins until stopRequested is set, then says goodbye. */
    void run (const std::atomic<bool>& stopRequested);

private:
    using Clock = std::chrono::steady_clock;

    void printBanner();
    void sayGoodbye();
    void receiveWaiting();
    void handleDatagram (const UdpEndpoint::Datagram& datagram);
    std::string handleMessage (const OscMessage& message, const Ipv4Endpoint& sender);
    std::string answerRequest (int objectNumber, const Ipv4Endpoint& sender);
    void noteTalkingHost (std::uint32_t address);
    void noteQuietHosts();
    void showDiscoveryEvents();
    void animate (Clock::duration elapsed);
    void reportToTalkingHosts();
    int sendToHost (const OscMessage& message, std::uint32_t address);
    void drawTable();
    std::string tableHeader() const;
    void event (const std::string& text);

    Console& console;
    std::string instanceName;
    CircleAnimation animation;
    std::unique_ptr<UdpEndpoint> endpoint;
    ServiceAnnouncer announcer;
    RendererState state;
    PluginHosts hosts;
    std::size_t messagesReceived = 0;
    bool tableChanged = true;
};
} // namespace cmachine::standin
