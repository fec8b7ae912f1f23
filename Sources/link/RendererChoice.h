#pragma once

#include "discovery/RemoteCache.h"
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
    that renderer by its service instance name, and only once its address has
    stopped answering (its record is gone from discovery's cache and the link
    has not heard from it for a while) while one host alone has claimed the
    name over more than one browse (RemoteCache::settledClaim); the choice
    keeps the address the user gave. A choice made by address alone learns
    its name only from a renderer that has given that one name there, alone,
    over more than one browse. While the link is on the default address, or
    on a renderer that discovery itself chose, discovery keeps that renderer
    while it reports or a record of its name lives (its own, or another
    host's claim that may settle), follows it by name as above, and
    otherwise adopts the first renderer found.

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

    /** The user's choice, if any, as the user made it: what a saved session
        remembers. */
    const std::optional<ChosenRenderer>& getUserChoice() const noexcept { return userChoice; }

    /** The renderer the link is on, as far as it is known. */
    ChosenRenderer getInUse() const;

    /** How the link came to the renderer it is on by following its name. */
    struct Followed
    {
        std::string name;
        juce::String from;
        juce::String to;
    };

    /** Set while the link is on a renderer that it followed by name. */
    const std::optional<Followed>& getFollowed() const noexcept { return followed; }

    /** What one browse's renderers mean for the link. */
    struct Outcome
    {
        std::optional<RemoteEntry> inUse; ///< the renderer the link is on, as the browse found it
        bool move = false;                ///< the link must go to inUse's address
        bool followedName = false;        ///< the move follows the renderer's name (getFollowed says from where)
    };

    /** Applies a browse's report (the "no remote" placeholder finds nothing)
        and discovery's cache after it. linkAlive says whether the renderer in
        use has reported lately, which a renderer that stopped answering has
        not. */
    Outcome apply (const std::vector<RemoteEntry>& remotes, const RemoteCache& cache, bool linkAlive);

private:
    Outcome applyToUserChoice (const std::vector<RemoteEntry>& found, const RemoteCache& cache, bool linkAlive);
    Outcome applyToLinkChoice (const std::vector<RemoteEntry>& found, const RemoteCache& cache, bool linkAlive);
    std::optional<RemoteEntry> nameClaimedElsewhere (const ChosenRenderer& inUse, const RemoteCache& cache, bool linkAlive) const;

    std::optional<ChosenRenderer> userChoice;
    ChosenRenderer linkChoice;
    std::optional<Followed> followed;
};

} // namespace cmachine
