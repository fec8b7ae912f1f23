#pragma once

#include "discovery/RemoteEntry.h"
#include "link/ChosenRenderer.h"

#include <optional>
#include <vector>

namespace cmachine
{

/** Who set the renderer link's target, and which renderer it is.

    The user's choice (an address typed in the editor, a renderer picked from
    the drop-down, or one restored from a session) stays until the user
    changes it: discovery never moves the link away from it. It only follows
    that renderer to another address when a browse finds it there under its
    service instance name and no longer at its address; a choice made by
    address alone learns the name from the first browse that finds a renderer
    at that address. While the link is on the default address, or on a
    renderer that discovery itself chose, discovery keeps that renderer while
    it is still found and otherwise adopts the first renderer found.

    Not thread-safe: the controller guards it with its lock. */
class RendererChoice
{
public:
    /** The user typed, chose or restored this renderer (name empty when
        unknown). */
    void chooseByUser (const ChosenRenderer& renderer);

    /** The link went to an address of its own accord (its default); any
        choice of the user's is forgotten. */
    void takeFromLink (const juce::String& address);

    /** The user's choice, if any: what a saved session remembers. */
    const std::optional<ChosenRenderer>& getUserChoice() const noexcept { return userChoice; }

    /** The renderer the link is on, as far as it is known. */
    const ChosenRenderer& getInUse() const noexcept { return userChoice ? *userChoice : linkChoice; }

    /** What one browse's renderers mean for the link. */
    struct Outcome
    {
        std::optional<RemoteEntry> inUse; ///< the renderer the link is on, as the browse found it
        bool move = false;                ///< the link must go to inUse's address
    };

    /** Applies a browse's report (the "no remote" placeholder finds nothing). */
    Outcome apply (const std::vector<RemoteEntry>& remotes);

private:
    static std::optional<RemoteEntry> findAgain (const std::vector<RemoteEntry>& found, ChosenRenderer& renderer, bool& moved);

    std::optional<ChosenRenderer> userChoice;
    ChosenRenderer linkChoice;
};

} // namespace cmachine
