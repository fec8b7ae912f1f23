#pragma once

#include "link/ChosenRenderer.h"
#include "discovery/MDNSHandler.h"
#include "link/IncomingReport.h"
#include "link/RendererConsole.h"
#include "link/ObjectLink.h"
#include "link/ObjectReport.h"
#include "link/OscAddressSpace.h"
#include "link/RendererChoice.h"
#include "link/RendererInbox.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace cmachine
{

/** The link to the renderer, in its own OSC dialect: the socket that sends
    to the renderer's address and port, the inbox on the plug-in's port and
    whom it hears (AcceptedSources), the link's liveness and keep-alive, the
    host tempo, the object requests of each instance, and discovery (the
    MDNSHandler, which finds renderers and announces the plug-in) with the
    user's renderer choice (RendererChoice) and its saved extension.

    Its state is guarded by the controller's link lock (LinkRouter). Called
    on the message thread, on the host's threads (restores), and on the
    discovery handler's browse thread (applyDiscoveredRemotes). */
class RendererLink : public ObjectLink,
                     public RemoteListener
{
public:
    explicit RendererLink (LinkRouter& router);
    ~RendererLink() override;

    /** Lets discovery's reports in; only a fully built controller may hear
        them. */
    void startHearingDiscovery();

    /** Lets no more discovery report in and waits for one in progress, which
        needs the link lock: call it without holding that lock. */
    void stopHearingDiscovery();

    //==============================================================================
    /** Points the link at an address: from the editor (typed) or a restored
        state it is the user's choice, which discovery leaves alone; from the
        link itself (its default), any such choice is forgotten. An address
        that names no single host (TargetAddress) is refused. */
    void setAddress (int source, const juce::String& address);

    /** Points the link at a renderer that discovery found, as the user picked
        it from the drop-down: the user's choice, followed under its name. */
    void chooseRenderer (int source, const juce::String& address, const std::string& name);

    /** The renderer a restored session used, or the one it remembers the
        user chose: taken, as the user's choice, only while the user has
        chosen none in this process. A session's default address is no choice
        unless the session remembers it as one. */
    void restoreRenderer (const ChosenRenderer& renderer, bool remembered);

    std::optional<ChosenRenderer> getChosenRenderer() const;
    ChosenRenderer getRendererInUse() const;
    juce::String getAddress() const;

    /** A renderer announced on this port: the link's ports are fixed, and a
        port other than the renderer's default only restarts the link. */
    void takeAnnouncedPort (int port);

    int getOutPort() const;
    int getInPort() const;
    bool isReceiverBound() const;
    bool isAlive() const;
    RendererConsole::LinkStatus getStatus() const;

    /** The renderers that the last browses found, newest browse first: a copy
        that the discovery handler takes under its own lock. The handler's lock
        comes before the link lock, so this takes no link lock, and nobody may
        call it while holding the link lock. */
    std::vector<RemoteEntry> getRecentRemotes();

    /** Closes and reopens the sender and the receiver. */
    void reconnect();

    /** How many datagrams reached the link's port from elsewhere than the
        renderer and were dropped (see AcceptedSources). */
    std::uint64_t getDatagramsFromStrangers() const noexcept { return inbox.getDatagramsFromStrangers(); }

    /** How long ago the renderer last reported an object with this number:
        SessionEntry::noReport when it has not since the link's address was
        set. Call with the link lock held. */
    int getMillisecondsSinceObjectReport (int objectNumber) const;

    /** Whether reports from the renderer wait for the message thread. */
    bool hasReportsWaiting() { return inbox.hasWaiting(); }

    /** Lets discovery move the link as RendererChoice allows: to the first
        renderer found while the link is on its default address or on a
        renderer discovery chose and no longer finds, or after a chosen
        renderer whose address changed. The link accepts reports from the
        addresses that the host of the renderer in use gave as well. Called on
        the discovery handler's browse thread. */
    void applyDiscoveredRemotes (const std::vector<RemoteEntry>& remotes) override;

    /** Applies one report as if the renderer had sent it. Message thread.
        What the renderer sends reaches the link through its inbox, already
        read and classified, in the order it came. */
    void applyReport (const IncomingReport& report);

    /** The renderer's message in no protocol's terms; none when it carries
        nothing to apply. */
    static std::optional<ObjectReport> decode (const IncomingReport& report);

    //==============================================================================
    void addInstance (const CPlugin& instance) override;
    void forgetInstance (const CPlugin& instance) override;
    bool wantsTurns() const override { return unconfirmedRequests > 0; }
    void beginTick (const InstanceList& instances) override;
    void passTurns() override;
    ChangeCodeSet sendChangesOf (CPlugin& instance, ChangeCodeSet pending) override;
    void endTick (const InstanceList& instances) override;
    bool followsOwnAddresses() const override;
    void updateOwnAddresses (const juce::Array<juce::IPAddress>& ownAddresses) override;
    void appendSettings (juce::MemoryBlock& destination) const override;
    void restore (const CPlugin& instance, const RestoredState& saved) override;
    void close() override;

    static constexpr const char* defaultRendererAddress = "127.0.0.1";
    static constexpr int defaultOutPort = 5341;
    static constexpr int defaultInPort = 5342;
    static constexpr int aliveLimitMs = 5000;
    static constexpr int idleLimitMs = 1500;
    static constexpr int keepAliveIdleTicks = 15;
    static constexpr int repeatedRequestTicks = 45;
    static constexpr int counterLimit = 65535;
    static constexpr const char* pluginServiceType = "_cmplugin._udp.local.";

private:
    juce::CriticalSection& lock() const noexcept { return router.getLinkLock(); }
    void startDiscovery();
    void retarget (int source, const juce::String& address);
    void disconnectSockets();
    void updateSources (const juce::Array<juce::IPAddress>& ownAddresses);
    bool aliveFor (int ticks) const noexcept;
    static int saturatingIncrement (int counter) noexcept;

    /** Sends to the renderer; true when the whole datagram reached the socket. */
    bool sendMessage (const OscMessageWriter& message);
    void sendRequests (CPlugin& instance, ChangeCodeSet& recorded);
    bool sendOutgoing (CPlugin& instance, const OscAddressSpace::OutgoingMessage& message, int layerNumber);
    void sendTempoIfChanged();
    void sendKeepAlive (const CPlugin& first);
    void countTick();

    // One incoming report.
    void hear (const IncomingReport& report);
    void noteHeard (const ObjectReport& report);
    void noteSignOfLife();
    void noteObjectReport (int objectNumber);

    /** What the link asked of the renderer for one instance. */
    struct ObjectRequest
    {
        int requestedNumber = -1;
        bool confirmed = false; ///< the repeated request went out with the receiver bound
        int ticks = 0;
    };

    LinkRouter& router;
    std::map<const CPlugin*, ObjectRequest> requests;
    // The requests not yet confirmed: each needs its instance's turn every tick.
    int unconfirmedRequests = 0;
    // The tick's own: whether the link has been quiet, and the first instance's tempo.
    bool idle = false;
    float tickTempo = 0.0f;
    int keepAliveTicks = 0;
    // Every send names the renderer's address and port; the socket is bound
    // to a port that the system chooses.
    std::unique_ptr<juce::DatagramSocket> sender;
    RendererInbox inbox { [this] (const IncomingReport& report) { hear (report); } };
    juce::String rendererAddress;
    RendererChoice rendererChoice;
    // The renderer discovery found last, and the addresses its host gave.
    juce::String discoveredAddress;
    juce::StringArray discoveredHostAddresses;
    bool rendererIsLocal = false;
    int outPort = defaultOutPort;
    int inPort = defaultInPort;
    MDNSHandler discovery;
    // When the renderer last reported each object number, on the millisecond
    // counter; 0 for none since the address was set.
    std::vector<juce::uint32> objectReportTimes;
    int ticksSinceReceive = counterLimit;
    int ticksSinceSend = 0;
    float lastTempoSent = -1.0f;
    bool receiverBound = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RendererLink)
};

} // namespace cmachine
