#include "link/RendererDiscovery.h"

#include "core/ChangeCode.h"
#include "discovery/DiscoveryLog.h"
#include "discovery/DnsName.h"
#include "link/ChosenRendererExtension.h"
#include "link/LinkRouter.h"
#include "link/RendererLink.h"
#include "link/TargetAddress.h"

#include <algorithm>
#include <iterator>

namespace cmachine
{

RendererDiscovery::RendererDiscovery (LinkRouter& routerToUse, RendererLink& linkToTurn, SessionEngine& sessionToUse)
    : router (routerToUse),
      link (linkToTurn),
      session (sessionToUse)
{
    discovery.setHostName (MDNSHandler::localHostName());
    discovery.setServicePort (static_cast<std::uint16_t> (RendererPorts::in));
    discovery.setServiceType (pluginServiceType);
    // The responder starts once the session says this process speaks for the
    // computer (speakForComputer); the first browse runs at once regardless.
}

void RendererDiscovery::speakForComputer (bool speaking)
{
    discovery.raiseCommand (speaking ? MDNSHandler::HandlerCommand::start : MDNSHandler::HandlerCommand::stop);
}

RendererDiscovery::~RendererDiscovery()
{
    stopHearing();
}

juce::CriticalSection& RendererDiscovery::lock() const noexcept
{
    return router.getLinkLock();
}

void RendererDiscovery::startHearing()
{
    setAddress (ChangeSource::link, RendererLink::defaultRendererAddress);

    // Its first browse lasts at least a second, so no report is missed.
    discovery.setRemoteListener (this);
}

void RendererDiscovery::stopHearing()
{
    // A browse that ends now would reopen the link's sockets from its own
    // thread: detaching waits for a report in progress (which needs the link
    // lock, so it is not held here) and lets no later one in.
    discovery.setRemoteListener (nullptr);
}

//==============================================================================
void RendererDiscovery::setAddress (int source, const juce::String& address)
{
    if (! TargetAddress::namesOneHost (address))
        return;

    const juce::ScopedLock guard (lock());

    if (source == ChangeSource::link)
    {
        rendererChoice.takeFromLink (address);
    }
    else
    {
        // The renderer in use, typed again, keeps the name it is known by.
        const auto& inUse = rendererChoice.getInUse();
        rendererChoice.chooseByUser ({ address, address == inUse.address ? inUse.name : std::string() });
    }

    link.retarget (source, address);
}

void RendererDiscovery::chooseRenderer (int source, const juce::String& address, const std::string& name)
{
    if (! TargetAddress::namesOneHost (address))
        return;

    const juce::ScopedLock guard (lock());
    rendererChoice.chooseByUser ({ address, name });
    link.retarget (source, address);
}

void RendererDiscovery::restoreRenderer (const ChosenRenderer& renderer, bool remembered)
{
    const juce::ScopedLock guard (lock());

    // Every instance of a session saves the same renderer, and later ones must
    // not fight over it. An empty address (from a short or foreign record)
    // would cut the link for every instance.
    if (rendererChoice.getUserChoice() || renderer.address.isEmpty()
        || (! remembered && renderer.address == RendererLink::defaultRendererAddress))
        return;

    chooseRenderer (ChangeSource::host, renderer.address, renderer.name);
}

std::optional<ChosenRenderer> RendererDiscovery::getChosenRenderer() const
{
    const juce::ScopedLock guard (lock());
    return rendererChoice.getUserChoice();
}

ChosenRenderer RendererDiscovery::getRendererInUse() const
{
    const juce::ScopedLock guard (lock());
    return rendererChoice.getInUse();
}

std::vector<RemoteEntry> RendererDiscovery::getRecentRemotes()
{
    return discovery.getRecentRemotes();
}

//==============================================================================
WatchedRenderer RendererDiscovery::watchedRenderer()
{
    const juce::ScopedLock guard (lock());
    const auto inUse = rendererChoice.getInUse();
    return { inUse.name, inUse.address.toStdString() };
}

RendererConsole::LinkStatus RendererDiscovery::getLinkStatus() const
{
    const juce::ScopedLock guard (lock());
    auto status = link.getStatus();

    if (const auto& followed = rendererChoice.getFollowed(); followed && followed->to == status.address)
    {
        status.followedName = followed->name;
        status.followedFrom = followed->from;
    }

    return status;
}

void RendererDiscovery::applyDiscoveredRemotes (const std::vector<RemoteEntry>& remotes, const RemoteCache& cache)
{
    // Discovery takes answers only from hosts on a local link; an address
    // that names no single host is no renderer, whoever reports it.
    std::vector<RemoteEntry> renderers;
    std::copy_if (remotes.begin(), remotes.end(), std::back_inserter (renderers),
                  [] (const RemoteEntry& entry) { return TargetAddress::namesOneHost (juce::String (entry.address)); });

    const juce::ScopedLock guard (lock());
    const auto outcome = rendererChoice.apply (renderers, cache, link.isAlive());

    if (outcome.followedName)
        logFollowed (*rendererChoice.getFollowed());

    if (! outcome.inUse)
        return;

    const auto& renderer = *outcome.inUse;
    const juce::String address (renderer.address);
    juce::StringArray hostAddresses;

    for (const auto& hostAddress : renderer.hostAddresses)
        hostAddresses.add (juce::String (hostAddress));

    link.setRendererHost (address, hostAddresses);
    router.broadcastChange (ChangeCode::rendererAddress);

    if (outcome.move)
    {
        link.retarget (ChangeSource::link, address);
        link.takeAnnouncedPort (renderer.port);
    }

    // The same renderer found again may give other addresses for its host.
    link.updateOwnAddresses (juce::IPAddress::getAllAddresses (false));
}

void RendererDiscovery::logFollowed (const RendererChoice::Followed& followed)
{
    // The line starts with no address, so the handler that reads the log
    // takes nothing from it (and, on its browse thread, no lock for it).
    DiscoveryLog::emitLogLine ("Following renderer " + escapeText (followed.name) + " from " + followed.from.toStdString()
                               + " to " + followed.to.toStdString() + ": its old address stopped answering\n");
}

//==============================================================================
void RendererDiscovery::appendSettings (juce::MemoryBlock& destination) const
{
    if (const auto chosen = getChosenRenderer())
        ChosenRendererExtension::appendTo (destination, *chosen);
}

void RendererDiscovery::restore (const RestoredState& saved)
{
    // Only into a process where the user has chosen none yet, so that the
    // first restored instance of a session brings its renderer back and later
    // ones do not fight over it.
    const auto chosen = ChosenRendererExtension::readAfterRecord (saved.data, saved.size);
    restoreRenderer (chosen ? *chosen : ChosenRenderer { saved.record.rendererAddress, {} }, chosen.has_value());
}

} // namespace cmachine
