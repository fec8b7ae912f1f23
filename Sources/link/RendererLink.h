#pragma once

#include "link/IncomingReport.h"
#include "link/ObjectLink.h"
#include "link/ObjectReport.h"
#include "link/ObjectRequests.h"
#include "link/OscAddressSpace.h"
#include "link/RendererConsole.h"
#include "link/RendererInbox.h"
#include "link/RendererLiveness.h"
#include "link/RendererPorts.h"
#include "session/SessionEngine.h"
#include "transport/DatagramSender.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <memory>

namespace cmachine
{

/** The link to the renderer, in its own OSC dialect: the sending thread
    that sends to the renderer's address and port, the inbox for what arrives
    on the plug-in's port and whom it hears (AcceptedSources), the link's
    liveness (RendererLiveness) and keep-alive, the host tempo, and the object
    requests of each instance (ObjectRequests). Where it points is
    RendererDiscovery's to say.

    The plug-in's port is the computer's: the session of its host processes
    (SessionEngine) holds it in one of them and hands each process what its
    sources accept, into the inbox. Every process's link still sends to its
    own renderer.

    Its state is guarded by the controller's link lock (LinkRouter). Called
    on the message thread, on the host's threads (restores), and on the
    discovery handler's browse thread (through RendererDiscovery). */
class RendererLink : public ObjectLink
{
public:
    RendererLink (LinkRouter& router, SessionEngine& session);

    //==============================================================================
    /** Points the link at an address, on behalf of the source; an address
        that names no single host is RendererDiscovery's to refuse. */
    void retarget (int source, const juce::String& address);

    juce::String getAddress() const;

    /** The renderer that discovery found last, and the addresses its host
        gave: while the link is on that renderer, it hears them too. */
    void setRendererHost (const juce::String& address, const juce::StringArray& hostAddresses);

    /** A renderer announced on this port: the link's ports are fixed, and a
        port other than the renderer's default only restarts the link. */
    void takeAnnouncedPort (int port);

    int getOutPort() const;
    int getInPort() const;

    /** Whether the plug-in's port is open in the computer's session, in this
        process or the one that relays it. */
    bool isReceiverBound() const;
    bool isAlive() const;
    RendererConsole::LinkStatus getStatus() const;

    /** Points the sender at the renderer and reopens the receiver. */
    void reconnect();

    /** Waits at most the limit until what the ticks handed to the sending
        thread has left; true when it has. */
    bool waitUntilSent (std::chrono::milliseconds limit) { return sender.waitUntilSent (limit); }

    DatagramSender::Statistics getSendingStatistics() const noexcept { return sender.getStatistics(); }

    /** How many datagrams reached the link's port from elsewhere than the
        renderer and were dropped (see AcceptedSources): those this process's
        inbox refused, and, while it holds the port, those no process of the
        computer takes. */
    std::uint64_t getDatagramsFromStrangers() const noexcept
    {
        return inbox.getDatagramsFromStrangers() + session.getCounters().fromStrangers;
    }

    /** What arrived on the plug-in's port for this process, from the session's thread. */
    void takeReports (const RelayedDatagram* datagrams, std::size_t count) { inbox.deliver (datagrams, count); }

    /** How long ago the renderer last reported an object with this number:
        SessionEntry::noReport when it has not since the link's address was
        set. Call with the link lock held. */
    int getMillisecondsSinceObjectReport (int objectNumber) const;

    /** Whether reports from the renderer wait for the message thread. */
    bool hasReportsWaiting() { return inbox.hasWaiting(); }

    /** Applies one report as if the renderer had sent it. Message thread.
        What the renderer sends reaches the link through its inbox, already
        read and classified, in the order it came. */
    void applyReport (const IncomingReport& report);

    //==============================================================================
    void addInstance (const CPlugin& instance) override;
    void forgetInstance (const CPlugin& instance) override;
    bool wantsTurns() const override { return requests.anyToRepeat(); }
    void beginTick (const InstanceList& instances) override;
    void passTurns() override;
    ChangeCodeSet sendChangesOf (CPlugin& instance, ChangeCodeSet pending) override;
    void endTick (const InstanceList& instances) override;
    bool followsOwnAddresses() const override;
    void updateOwnAddresses (const juce::Array<juce::IPAddress>& ownAddresses) override;
    void restore (const CPlugin& instance, const RestoredState& saved) override;
    void close() override;

    static constexpr const char* defaultRendererAddress = "127.0.0.1";
    static constexpr int defaultOutPort = RendererPorts::out;
    static constexpr int defaultInPort = RendererPorts::in;
    static constexpr int aliveLimitMs = RendererLiveness::aliveLimitMs;
    static constexpr int keepAliveIdleTicks = 15;
    static constexpr int repeatedRequestTicks = ObjectRequests::repeatedRequestTicks;

private:
    juce::CriticalSection& lock() const noexcept { return router.getLinkLock(); }
    void disconnectSockets();
    void updateSources (const juce::Array<juce::IPAddress>& ownAddresses);
    juce::String getSourcesTarget() const;
    void followResolvedAddress();

    /** Posts to the renderer; true when the datagram can go (a socket, an
        address or a name not known to fail), as the tick cannot wait to hear
        whether it left. */
    bool sendMessage (const OscMessageWriter& message);
    void sendRequests (CPlugin& instance, ChangeCodeSet& recorded);
    bool sendOutgoing (CPlugin& instance, const OscAddressSpace::OutgoingMessage& message, int layerNumber);
    void sendTempoIfChanged();
    void sendKeepAlive (const CPlugin& first);
    void countTick();

    // One incoming report.
    void hear (const IncomingReport& report);
    void noteHeard (const ObjectReport& report);

    LinkRouter& router;
    SessionEngine& session;
    ObjectRequests requests;
    RendererLiveness liveness;
    // The tick's own: whether the link has been quiet, and the first instance's tempo.
    bool idle = false;
    float tickTempo = 0.0f;
    int keepAliveTicks = 0;
    // Its socket is bound to a port that the system chooses; the tick hands
    // it what goes out at the tick's end.
    DatagramSender sender { "cm renderer out" };
    // The last address a host name was found at that the sources were read with.
    std::uint64_t resolutionSeen = 0;
    RendererInbox inbox { [this] (const IncomingReport& report) { hear (report); } };
    juce::String rendererAddress;
    // The renderer discovery found last, and the addresses its host gave.
    juce::String discoveredAddress;
    juce::StringArray discoveredHostAddresses;
    bool rendererIsLocal = false;
    int outPort = defaultOutPort;
    int inPort = defaultInPort;
    float lastTempoSent = -1.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RendererLink)
};

} // namespace cmachine
