#pragma once

#include "discovery/RemoteEntry.h"
#include "link/ChosenRenderer.h"

#include <juce_core/juce_core.h>

#include <optional>
#include <string>
#include <vector>

namespace cmachine
{

/** What an editor sees and sets of the renderer's link: its address, what
    discovery found, and the link's state. The plug-in's entry unit hands it
    to the editor it makes, so that no editor reaches for the process-wide
    controller itself. Message thread. */
class RendererConsole
{
public:
    virtual ~RendererConsole() = default;

    /** Points the renderer's link at an address on behalf of the source: the
        editor's and the host's are the user's choice, which discovery leaves
        alone. An address that names no single host is refused. */
    virtual void setRendererAddress (int source, const juce::String& address) = 0;

    /** Points the link at a renderer that discovery found, as the user picked
        it from the drop-down: the user's choice, followed under its name. */
    virtual void chooseRenderer (int source, const juce::String& address, const std::string& name) = 0;

    virtual juce::String getRendererAddress() const = 0;

    /** The renderer the link is on, with its name when known. */
    virtual ChosenRenderer getRendererInUse() const = 0;

    /** The renderer the user chose, if any: what a saved session remembers. */
    virtual std::optional<ChosenRenderer> getChosenRenderer() const = 0;

    /** The renderers that the last browses found, newest browse first. Takes
        discovery's lock, which comes before the link lock. */
    virtual std::vector<RemoteEntry> getRecentRemotes() = 0;

    virtual int getOutPort() const = 0;
    virtual bool isLinkAlive() const = 0;

    static constexpr int noReport = -1;

    /** The renderer's link as the editor shows it, read in one step. */
    struct LinkStatus
    {
        juce::String address;
        bool alive = false;
        int millisecondsSinceReport = noReport; ///< noReport: none since the address was set
        std::string followedName;               ///< the renderer's name, when the link followed it to this address
        juce::String followedFrom;              ///< and the address it followed it from
        bool addressNotFound = false;           ///< a host name that no name server knows
    };

    virtual LinkStatus getLinkStatus() const = 0;
};

} // namespace cmachine
