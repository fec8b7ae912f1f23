/*
 * Settles after each browse which renderer the link is on. apply() looks for the user's choice or,
 * without one, the link's own through findAgain(), which updates that choice in place, so a
 * learned name or new address serves the next browse. The caller must act on a reported move,
 * since the stored address has already changed.
 */
#include "link/RendererChoice.h"

#include "discovery/DnsName.h"

#include <algorithm>

namespace cmachine
{

void RendererChoice::chooseByUser (const ChosenRenderer& renderer) { userChoice = renderer; }

void RendererChoice::takeFromLink (const juce::String& address)
{
    userChoice.reset();
    // The empty name makes findAgain() go by address alone until a browse supplies one.
    linkChoice = { address, {} };
}

RendererChoice::Outcome RendererChoice::apply (const std::vector<RemoteEntry>& remotes)
{
    std::vector<RemoteEntry> found;
    std::copy_if (remotes.begin(), remotes.end(), std::back_inserter (found), [] (const RemoteEntry& entry) { return ! entry.isNoRemote(); });

    if (found.empty())
        return {};

    auto moved = false;

    // Returns even when nothing was found, so a missing user choice is never replaced by the first
    // renderer below.
    if (userChoice)
        return { findAgain (found, *userChoice, moved), moved };

    if (auto again = findAgain (found, linkChoice, moved))
        return { std::move (again), moved };

    const auto& first = found.front();
    linkChoice = { juce::String (first.address), first.name };
    return { first, true };
}

std::optional<RemoteEntry> RendererChoice::findAgain (const std::vector<RemoteEntry>& found, ChosenRenderer& renderer, bool& moved)
{
    const auto address = renderer.address.toStdString();
    const auto sameName = [&] (const RemoteEntry& entry) { return sameDnsName (entry.name, renderer.name); };

    if (renderer.name.empty())
    {
        // Known by its address alone: the renderer found there names it.
        const auto atAddress = std::find_if (found.begin(), found.end(), [&] (const RemoteEntry& entry) { return entry.address == address; });

        if (atAddress == found.end())
            return std::nullopt;

        renderer.name = atAddress->name;
        return *atAddress;
    }

    // Name and address together come first: with one name listed at A, then B, and B stored, the
    // link stays on B.
    const auto atAddress = std::find_if (found.begin(), found.end(), [&] (const RemoteEntry& entry) { return sameName (entry) && entry.address == address; });

    if (atAddress != found.end())
        return *atAddress;

    // Found under its name elsewhere only: its address has changed.
    const auto elsewhere = std::find_if (found.begin(), found.end(), sameName);

    if (elsewhere == found.end())
        return std::nullopt;

    renderer.address = juce::String (elsewhere->address);
    moved = true;
    return *elsewhere;
}

} // namespace cmachine
