/*
 * Decides after each browse whether the link stays on its renderer, follows it by name or adopts
 * another. apply drops the placeholders and takes one of two paths, for the user's choice or for
 * the link's own, and both ask nameClaimedElsewhere whether the renderer has moved. A move is only
 * reported in the Outcome; the caller has to carry it out.
 */
#include "link/RendererChoice.h"

#include "discovery/DnsName.h"

#include <algorithm>

namespace cmachine
{

namespace
{
/** The browse's answer from the renderer at address (of that name, when one is given). */
std::optional<RemoteEntry> answerOf (const std::vector<RemoteEntry>& found, const ChosenRenderer& renderer)
{
    const auto address = renderer.address.toStdString();
    const auto same = std::find_if (found.begin(), found.end(), [&] (const RemoteEntry& entry) {
        return entry.address == address && (renderer.name.empty() || sameDnsName (entry.name, renderer.name));
    });

    return same != found.end() ? std::optional<RemoteEntry> (*same) : std::nullopt;
}
} // namespace

void RendererChoice::chooseByUser (const ChosenRenderer& renderer)
{
    userChoice = renderer;
    // Otherwise getInUse would still give the address to which an earlier choice was followed.
    followed.reset();
}

void RendererChoice::takeFromLink (const juce::String& address)
{
    userChoice.reset();
    followed.reset();
    // Without a name there is nothing to follow, so the next browse that finds a renderer replaces
    // this address.
    linkChoice = { address, {} };
}

ChosenRenderer RendererChoice::getInUse() const
{
    if (! userChoice)
        return linkChoice;

    return { followed ? followed->to : userChoice->address, userChoice->name };
}

RendererChoice::Outcome RendererChoice::apply (const std::vector<RemoteEntry>& remotes, const RemoteCache& cache, bool linkAlive)
{
    std::vector<RemoteEntry> found;
    std::copy_if (remotes.begin(), remotes.end(), std::back_inserter (found), [] (const RemoteEntry& entry) { return ! entry.isNoRemote(); });

    // A browse that finds nothing changes nothing, even when the cache holds a settled claim.
    if (found.empty())
        return {};

    return userChoice ? applyToUserChoice (found, cache, linkAlive) : applyToLinkChoice (found, cache, linkAlive);
}

RendererChoice::Outcome RendererChoice::applyToUserChoice (const std::vector<RemoteEntry>& found, const RemoteCache& cache, bool linkAlive)
{
    const auto inUse = getInUse();

    if (inUse.name.empty())
    {
        // Known by its address alone: a name settled there names it.
        if (const auto name = cache.settledNameAt (inUse.address.toStdString()))
            userChoice->name = *name;

        // inUse was copied before the name was learned, so this answer is matched by address
        // alone; the name counts from the next apply on.
        return { answerOf (found, inUse), false, false };
    }

    const auto elsewhere = nameClaimedElsewhere (inUse, cache, linkAlive);

    if (! elsewhere)
        return { answerOf (found, inUse), false, false };

    // The move starts from the address in use: after going from A to B and then to C, followed
    // says B to C, while userChoice still holds A.
    followed = Followed { inUse.name, inUse.address, juce::String (elsewhere->address) };
    return { elsewhere, true, true };
}

RendererChoice::Outcome RendererChoice::applyToLinkChoice (const std::vector<RemoteEntry>& found, const RemoteCache& cache, bool linkAlive)
{
    if (! linkChoice.name.empty())
    {
        if (const auto elsewhere = nameClaimedElsewhere (linkChoice, cache, linkAlive))
        {
            followed = Followed { linkChoice.name, linkChoice.address, juce::String (elsewhere->address) };
            // This must come after followed is set, which needs the old address.
            linkChoice.address = followed->to;
            return { elsewhere, true, true };
        }

        // Another host's claim on its name may settle into where it went.
        if (linkAlive || cache.isClaimed (linkChoice.name))
            return { answerOf (found, linkChoice), false, false };
    }

    // Reached when the link has no name yet, or when its renderer is silent and its name
    // unclaimed.
    const auto& first = found.front();
    linkChoice = { juce::String (first.address), first.name };
    followed.reset();
    return { first, true, false };
}

std::optional<RemoteEntry> RendererChoice::nameClaimedElsewhere (const ChosenRenderer& inUse, const RemoteCache& cache, bool linkAlive) const
{
    // A renderer that still answers, over the network or over the link, has not moved.
    if (linkAlive || cache.holds (inUse.name, inUse.address.toStdString()))
        return std::nullopt;

    const auto claim = cache.settledClaim (inUse.name);
    // A claim on the address already in use is no move.
    return claim && juce::String (claim->address) != inUse.address ? claim : std::nullopt;
}

} // namespace cmachine
