#pragma once

#include "core/AdmSettings.h"
#include "core/ChangeCodeSet.h"
#include "discovery/MDNSHandler.h"
#include "link/AdmLink.h"
#include "link/IncomingReport.h"
#include "link/OscAddressSpace.h"
#include "link/RendererChoice.h"
#include "link/RendererInbox.h"

#include <juce_events/juce_events.h>
#include <juce_osc/juce_osc.h>

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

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

    Beside the renderer's own protocol it can speak ADM-OSC (AdmLink): off by
    default; when on, the same tick sends each changed position, level, layer
    switch, width and track name to the ADM-OSC target, and what ADM-OSC
    senders report is written into the parameters under the same rules as the
    renderer's reports.

    All state is guarded by linkLock; the list of instances by linkLock and
    registryLock together: a change of the list holds both, a reader either.
    What a report or a tick tells the host is told holding registryLock
    alone, never linkLock, since a host may call back into the plug-in from
    its notification, or wait there for a thread of its own that does (the
    state thread, asking for the renderer's address). Lock order:
    registryLock, then the discovery handler's configLock, then linkLock,
    then a board's or a parameter's lock.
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
    /** Points the link at an address: from the editor (typed) or a restored
        state it is the user's choice, which discovery leaves alone; from the
        link itself (its default), any such choice is forgotten. An address
        that names no single host (TargetAddress) is refused. */
    void setRendererAddress (int source, const juce::String& address);

    /** Points the link at a renderer that discovery found, as the user picked
        it from the drop-down: the user's choice, followed under its name. */
    void chooseRenderer (int source, const juce::String& address, const std::string& name);

    /** The renderer a restored session used, or the one it remembers the
        user chose: taken, as the user's choice, only while the user has
        chosen none in this process. A session's default address is no choice
        unless the session remembers it as one. */
    void restoreRenderer (const ChosenRenderer& renderer, bool remembered);

    /** The renderer the user chose, if any: what a saved session remembers. */
    std::optional<ChosenRenderer> getChosenRenderer() const;

    /** The renderer the link is on, with its name when known. */
    ChosenRenderer getRendererInUse() const;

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

    /** Lets discovery move the link as RendererChoice allows: to the first
        renderer found while the link is on its default address or on a
        renderer discovery chose and no longer finds, or after a chosen
        renderer whose address changed. The link accepts reports from the
        addresses that the host of the renderer in use gave as well. Called on
        the discovery handler's browse thread. */
    void applyDiscoveredRemotes (const std::vector<RemoteEntry>& remotes) override;

    //==============================================================================
    /** Replaces the ADM-OSC settings and reopens its sockets; every instance
        then sends all its values once, and its editors hear of it (change
        code 5). Refused, returning false, for settings that are not well
        formed, a listen port that is one of the link's own, or a target on
        this computer at the listen port, which would hear itself. */
    bool setAdmSettings (const AdmSettings& settings);
    AdmSettings getAdmSettings() const;

    /** The ADM-OSC side as the editor shows it, read in one step. */
    struct AdmStatus
    {
        bool sending = false;
        bool listening = false;
        std::uint64_t datagramsFromStrangers = 0;
        std::uint64_t messagesIgnored = 0;
    };

    AdmStatus getAdmStatus() const;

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
    void retarget (int source, const juce::String& address);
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

    // ADM-OSC, on the same tick and under the same rules.
    void sendAdmChangesOf (CPlugin& instance, ChangeCodeSet pending);
    void answerAdmQueries();
    void answerAdmQueriesFor (int objectNumber, std::uint16_t kinds);
    /** One value that a report writes into an instance's parameter: the
        writes of a report are chosen under linkLock and made after it. */
    struct ParameterWrite
    {
        CPlugin* instance;
        int index;
        float value;
    };

    using Writes = std::vector<ParameterWrite>;

    static void makeWrites (const Writes& writes);

    void applyAdmEntry (int objectNumber, const AdmReportTable::Entry& entry);
    void chooseAdmWrites (int objectNumber, const AdmReportTable::Entry& entry, Writes& writes);
    void chooseAdmWritesFor (CPlugin& instance, const AdmReportTable::Entry& entry, Writes& writes);
    static void chooseAdmPosition (CPlugin& instance, const AdmReportTable::Entry& entry, bool partner, Writes& writes);
    static AdmLink::ObjectValues admValuesOf (const CPlugin& instance, bool partner);

    // One incoming message.
    bool takesReport (CPlugin& instance, int code);
    void applyReport (const IncomingReport& report);
    void chooseWrites (const IncomingReport& report, Writes& writes);
    void chooseForEveryInstance (const IncomingReport& report, Writes& writes);
    void chooseForObject (const IncomingReport& report, Writes& writes);
    void chooseForInstance (CPlugin& instance, const IncomingReport& report, Writes& writes);
    static void chooseForPairPartner (CPlugin& instance, const IncomingReport& report, Writes& writes);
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
    RendererChoice rendererChoice;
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
    AdmSettings admSettings;
    AdmLink adm { [this] (int objectNumber, const AdmReportTable::Entry& entry) { applyAdmEntry (objectNumber, entry); } };
    juce::CriticalSection registryLock;
    juce::CriticalSection linkLock;

    static std::atomic<CController*> instance;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CController)
};

} // namespace cmachine
