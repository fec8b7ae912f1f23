#pragma once

#include "core/RestoredState.h"
#include "discovery/MDNSHandler.h"
#include "link/ChosenRenderer.h"
#include "link/RendererChoice.h"
#include "link/RendererConsole.h"
#include "session/SessionEngine.h"

#include <juce_core/juce_core.h>

#include <optional>
#include <string>
#include <vector>

namespace cmachine
{

class LinkRouter;
class RendererLink;

/** Where the renderer's link points: discovery (the MDNSHandler, which finds
    renderers and announces the plug-in) and the user's choice of renderer
    (RendererChoice) with its saved form. It turns the link as the user and
    RendererChoice say; the link knows nothing of it.

    Every host process of the computer browses for the renderer; only the one
    that speaks for the computer in its session runs the responder, and
    passes on to the others when a host asks for the plug-in.

    Its state is guarded by the controller's link lock (LinkRouter). Called
    on the message thread, on the host's threads (restores), and on the
    discovery handler's browse thread (applyDiscoveredRemotes). */
class RendererDiscovery : public RemoteListener
{
public:
    /** Starts discovery; nothing it finds reaches the link before
        startHearing(). */
    RendererDiscovery (LinkRouter& router, RendererLink& link, SessionEngine& session);
    ~RendererDiscovery() override;

    /** Points the link at its default address and lets discovery's reports
        in; only a fully built controller may hear them. */
    void startHearing();

    /** Lets no more discovery report in and waits for one in progress, which
        needs the link lock: call it without holding that lock. */
    void stopHearing();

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

    /** The renderers that the last browses found, newest browse first: a copy
        that the discovery handler takes under its own lock. The handler's lock
        comes before the link lock, so this takes no link lock, and nobody may
        call it while holding the link lock. */
    std::vector<RemoteEntry> getRecentRemotes();

    /** Lets discovery move the link as RendererChoice allows: to the first
        renderer found while the link is on its default address or on a
        renderer discovery chose and whose record is gone, or after a renderer
        whose address changed, by its name; a move by name is written to the
        discovery log and shown in the link's status. The link accepts
        reports from the addresses that the host of the renderer in use gave
        as well. Called on the discovery handler's browse thread. */
    void applyDiscoveredRemotes (const std::vector<RemoteEntry>& remotes, const RemoteCache& cache) override;

    /** The renderer in use, which discovery listens for whatever else
        answers. Called on the discovery handler's browse thread. */
    WatchedRenderer watchedRenderer() override;

    /** This process now answers for the computer on the network (its
        responder announces this host), or no longer does: of the host
        processes of a computer, the session's hub does. */
    void speakForComputer (bool speaking);

    /** What this computer's session drives, which the responder announces to
        the other computers while this process answers for the computer. */
    void announceSession (const SessionAnnouncement& announcement) { discovery.setSession (announcement); }

    /** What the other computers' plug-in hosts announce, as this process's
        responder heard it: nothing while another process answers for the
        computer. Takes none of the controller's locks. */
    std::vector<OtherComputers::Computer> getOtherComputers() { return discovery.getOtherComputers(); }

    /** A host asked the process that answers for the computer for the
        plug-in: this one looks for the renderer again too. */
    void browseAgain() { discovery.browseAgain(); }

    /** A host asked this process's responder for the plug-in: the computer's
        other host processes hear of it. Responder's thread. */
    void pluginAskedFor() override { session.passOnQuestion(); }

    /** The link's status, with how the link came to its renderer when it
        followed its name. */
    RendererConsole::LinkStatus getLinkStatus() const;

    /** Appends the renderer the user chose to a saved state, or nothing: a
        session whose renderer discovery chose keeps the bare record. */
    void appendSettings (juce::MemoryBlock& destination) const;

    /** A saved state was restored: its renderer is taken as restoreRenderer
        says. */
    void restore (const RestoredState& saved);

    static constexpr const char* pluginServiceType = "_cmplugin._udp.local.";

private:
    juce::CriticalSection& lock() const noexcept;
    static void logFollowed (const RendererChoice::Followed& followed);

    LinkRouter& router;
    RendererLink& link;
    SessionEngine& session;
    RendererChoice rendererChoice;
    MDNSHandler discovery;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RendererDiscovery)
};

} // namespace cmachine
