#pragma once

#include "core/ChangeCodeSet.h"
#include "core/InstanceRegistry.h"
#include "link/AdmConsole.h"
#include "link/AdmLink.h"
#include "link/LinkRouter.h"
#include "link/ObjectLink.h"
#include "link/RendererConsole.h"
#include "link/RendererDiscovery.h"
#include "link/RendererLink.h"
#include "link/SessionAcrossComputers.h"
#include "link/SessionView.h"
#include "link/SessionWatch.h"
#include "session/SessionEngine.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <vector>

namespace cmachine
{

class CPlugin;

/** The one object of a process that routes between the plug-in instances
    and their links: the renderer's (RendererLink) and ADM-OSC (AdmLink).

    Every instance of the host process registers here. Every 50 ms the tick
    takes the change codes waiting in each instance's controller slot and
    hands them to each link (ObjectLink); what a link hears it writes into
    the instances through the controller, which applies the echo rules and
    tells the host with no link's lock held. A tick that knows that no
    instance has anything to do (nothing reached a board since its last walk,
    which left nothing behind, and no link asks for the turns) passes over the
    instances: a quiet session costs the same whatever its size. The first
    instance creates the controller, the last one to leave deletes it.

    The links' state is guarded by linkLock; the list of instances by
    linkLock and registryLock together: a change of the list holds both, a
    reader either. What a report or a tick tells the host is told holding
    registryLock alone, never linkLock, since a host may call back into the
    plug-in from its notification, or wait there for a thread of its own that
    does (the state thread, asking for the renderer's address). Lock order:
    registryLock, then the discovery handler's configLock, then linkLock,
    then the computer session's own lock, a board's or a parameter's lock.

    New instances are numbered by the session of the computer's host
    processes (SessionEngine), whose editors each list the whole computer,
    and the objects that other computers drive (SessionAcrossComputers).
*/
class CController : public juce::Timer,
                    public InstanceRegistry,
                    public RendererConsole,
                    public AdmConsole,
                    public SessionView,
                    private LinkRouter
{
public:
    ~CController() override;

    /** The controller of the process, created on first use. */
    static CController* getInstance();

    /** The controller if one exists, without creating one. */
    static CController* getInstanceWithoutCreating() noexcept;

    void addInstance (CPlugin& instance) override;
    void removeInstance (CPlugin* instance) override;

    int getNumInstances() const;

    RendererLink& renderer() noexcept { return rendererLink; }
    RendererDiscovery& rendererDiscovery() noexcept { return discovery; }
    AdmLink& adm() noexcept { return admLink; }

    //==============================================================================
    void appendLinkSettings (juce::MemoryBlock& destination) const override;
    void restoreLinks (const CPlugin& instance, const RestoredState& saved) override;

    /** One tick of the 50 ms timer: decides what changed goes out, and hands
        it to the links' sending threads. */
    void timerCallback() override;

    /** Waits at most the limit (for each link) until what the ticks handed to
        the links' sending threads has left: what tests and measurements of
        the wire wait for after a tick. True when it has. */
    bool waitUntilSent (std::chrono::milliseconds limit);

    //==============================================================================
    void setRendererAddress (int source, const juce::String& address) override;
    void chooseRenderer (int source, const juce::String& address, const std::string& name) override;
    juce::String getRendererAddress() const override;
    ChosenRenderer getRendererInUse() const override;
    std::optional<ChosenRenderer> getChosenRenderer() const override;
    std::vector<RemoteEntry> getRecentRemotes() override;
    int getOutPort() const override;
    bool isLinkAlive() const override;
    LinkStatus getLinkStatus() const override;
    bool setAdmSettings (const AdmSettings& settings) override;
    AdmSettings getAdmSettings() const override;
    AdmStatus getAdmStatus() const override;

    //==============================================================================
    /** The session is the computer's: this process's instances, then those of
        its other host processes (SessionEngine), and what the other
        computers drive. */
    std::uint64_t getSessionRevision() const noexcept override;
    SessionSnapshot readSession() const override;

    /** The session of the computer's host processes that this process takes part in. */
    SessionEngine& computerSession() noexcept { return session; }

    static constexpr int defaultTimerPeriodMs = 50;
    /** While a link's target runs on this computer, its addresses are read again this often. */
    static constexpr int ownAddressTicks = 40;
    /** The session hears of this process's instances at least this often, in ticks. */
    static constexpr int publishTicks = 20;

private:
    CController();

    // What the links ask of the controller.
    juce::CriticalSection& getLinkLock() noexcept override { return linkLock; }
    int getTickPeriodMs() const noexcept override { return timerPeriodMs; }
    void applyReports (const ObjectReport* reports, std::size_t count, int source, const ReportFreshness& freshness) override;
    void broadcastChange (int code) override;
    void broadcastChanges (int source, ChangeCodeSet codes) override;

    bool instancesNeedTurns();
    void walkInstances();
    void passTurns();
    void sendChangesOf (CPlugin& instance);
    void followOwnAddresses();
    void publishToSession();
    int highestNumberBeside (const CPlugin& newInstance) const;
    SessionEntry describe (const CPlugin& instance) const;
    static SessionEngine::Settings sessionSettings();
    SessionEngine::Hooks sessionHooks();

    //==============================================================================
    juce::CriticalSection registryLock;
    juce::CriticalSection linkLock;
    InstanceList instances;
    int timerPeriodMs = defaultTimerPeriodMs;
    int ticksSinceSourcesRead = 0;
    // What the last walk over the instances left for the next tick (guarded
    // by registryLock, as only the tick uses them): the activity count it saw,
    // whether some instance still had work (codes whose echoes it ignores, a
    // gesture counting, a value waiting for the host) and whether any
    // instance's link was on.
    std::uint64_t activitySeen = 0;
    bool workLeft = true;
    bool anyLinkOn = false;
    SessionWatch sessionWatch;
    // What the tick last told the session, guarded by linkLock.
    std::uint64_t publishedRevision = ~0ull;
    int ticksSincePublished = 0;
    // Before the links: they hear through it, and it starts once they are built.
    SessionEngine session { sessionSettings(), sessionHooks() };
    RendererLink rendererLink { *this, session };
    // Where the renderer's link points: it outlives no browse that would turn the link.
    RendererDiscovery discovery { *this, rendererLink, session };
    SessionAcrossComputers acrossComputers { session, discovery };
    AdmLink admLink { *this, session };
    // In the order of each tick: the renderer's messages of an instance go
    // out before its ADM-OSC ones.
    const std::vector<ObjectLink*> links { &rendererLink, &admLink };

    static std::atomic<CController*> instance;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CController)
};

} // namespace cmachine
