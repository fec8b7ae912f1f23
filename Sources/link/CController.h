#pragma once

#include "core/ChangeCodeSet.h"
#include "discovery/MDNSHandler.h"
#include "link/IncomingReport.h"
#include "link/OscAddressSpace.h"
#include "link/RendererInbox.h"

#include <juce_events/juce_events.h>
#include <juce_osc/juce_osc.h>

#include <atomic>
#include <memory>

namespace cmachine
{

class CPlugin;

/** The one object of a process that talks to the renderer.

    Every plug-in instance of the host process registers here. The controller
    owns the OSC sender and receiver and the renderer's address; every 50 ms it
    turns the change codes waiting in each instance's controller slot into OSC
    messages, and it writes what the renderer reports back into the parameters
    of the instances it addresses. The first instance creates it, the last one
    to leave deletes it.

    All state is guarded by linkLock. Lock order: the discovery handler's
    configLock, then linkLock, then a board's or a parameter's lock.
*/
class CController : public juce::Timer,
                    private RemoteListener
{
public:
    ~CController() override;

    /** The controller of the process, created on first use. Message thread. */
    static CController* getInstance();

    /** The controller if one exists, without creating one. */
    static CController* getInstanceWithoutCreating() noexcept;

    /** Registers a new instance and numbers it one above the highest object
        number in use; returns its position in the list. */
    int addInstance (CPlugin& instance);

    /** Unregisters an instance; the last one to leave deletes the controller. */
    void removeInstance (CPlugin* instance);

    int getNumInstances() const;

    //==============================================================================
    void setRendererAddress (int source, const juce::String& address);
    juce::String getRendererAddress() const;
    void setRendererPort (int port);
    int getOutPort() const;
    int getInPort() const;
    bool isReceiverBound() const;
    bool isLinkAlive() const;

    static constexpr int noReport = -1;

    /** The link as the editor shows it, read in one step. */
    struct LinkStatus
    {
        juce::String address;
        bool alive = false;
        int millisecondsSinceReport = noReport; ///< noReport: none since the address was set
    };

    LinkStatus getLinkStatus() const;

    /** The renderers that the last browses found, newest browse first: a copy
        that the discovery handler takes under its own lock. The handler's lock
        comes before linkLock, so this takes no linkLock, and nobody may call
        it while holding linkLock. */
    std::vector<RemoteEntry> getRecentRemotes();

    /** Closes and reopens the sender and the receiver. */
    void reconnect();

    /** How many datagrams reached the link's port from elsewhere than the
        renderer and were dropped (see RendererSources). */
    std::uint64_t getDatagramsFromStrangers() const noexcept { return inbox.getDatagramsFromStrangers(); }

    /** Makes the first renderer that discovery found the link's target, and
        accepts reports from the addresses its host gave as well. When
        discovery found none, the target stays as it is: an address the user
        typed or a session restored must not be lost to a browse that heard
        nothing. Called on the discovery handler's browse thread. */
    void applyDiscoveredRemotes (const std::vector<RemoteEntry>& remotes) override;

    //==============================================================================
    void broadcastChange (int code);
    void broadcastChanges (int source, ChangeCodeSet codes);

    /** Sends to the renderer; true when the whole datagram reached the socket. */
    bool sendMessage (const OscMessageWriter& message);

    /** One tick of the 50 ms timer: sends what changed. */
    void timerCallback() override;

    /** Applies one message as if the renderer had sent it. Message thread.
        What the renderer sends reaches the controller through its inbox,
        already read and classified, in the order it came. */
    void oscMessageReceived (const juce::OSCMessage& message);

    static constexpr const char* defaultRendererAddress = "127.0.0.1";
    static constexpr int defaultOutPort = 5341;
    static constexpr int defaultInPort = 5342;
    static constexpr int defaultTimerPeriodMs = 50;
    static constexpr int aliveLimitMs = 5000;
    static constexpr int idleLimitMs = 1500;
    static constexpr int keepAliveIdleTicks = 15;
    static constexpr int repeatedRequestTicks = 45;
    static constexpr int counterLimit = 65535;
    static constexpr const char* pluginServiceType = "_cmplugin._udp.local.";
    /** While the renderer runs on this computer, its addresses are read again this often. */
    static constexpr int ownAddressTicks = 40;

private:
    CController();

    void startDiscovery();
    void disconnectSockets();
    void updateRendererSources();
    bool linkAliveFor (int ticks) const noexcept;
    static int saturatingIncrement (int counter) noexcept;

    // One tick, for one instance.
    struct TickState
    {
        bool idle;
        float tempo;
    };

    void sendChangesOf (CPlugin& instance, TickState& state);
    void sendRequests (CPlugin& instance, ChangeCodeSet& recorded, TickState& state);
    bool sendOutgoing (CPlugin& instance, const OscAddressSpace::OutgoingMessage& message, int layerNumber);
    void sendTempoIfChanged (float tempo);
    void sendKeepAlive (TickState& state);
    void countTick();

    // One incoming message.
    void applyReport (const IncomingReport& report);
    void applyToEveryInstance (const IncomingReport& report);
    void applyToObject (const IncomingReport& report);
    void applyToInstance (CPlugin& instance, const IncomingReport& report);
    void applyToPairPartner (CPlugin& instance, const IncomingReport& report);
    void noteSignOfLife();

    //==============================================================================
    int keepAliveTicks = 0;
    int layerFromAddress = -1;
    juce::Array<CPlugin*> instances;
    // Every send names the renderer's address and port; the socket is bound
    // to a port that the system chooses.
    std::unique_ptr<juce::DatagramSocket> sender;
    RendererInbox inbox { [this] (const IncomingReport& report) { applyReport (report); } };
    juce::String rendererAddress;
    // The renderer discovery found last, and the addresses its host gave.
    juce::String discoveredAddress;
    juce::StringArray discoveredHostAddresses;
    bool rendererIsLocal = false;
    int ticksSinceSourcesRead = 0;
    int outPort = defaultOutPort;
    int inPort = defaultInPort;
    MDNSHandler discovery;
    int timerPeriodMs = 0;
    int ticksSinceReceive = counterLimit;
    int ticksSinceSend = 0;
    float lastTempoSent = -1.0f;
    bool receiverBound = false;
    juce::CriticalSection linkLock;

    static std::atomic<CController*> instance;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CController)
};

} // namespace cmachine
