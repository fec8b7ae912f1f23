#pragma once

#include "discovery/RemoteEntry.h"
#include "link/ChosenRenderer.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace cmachine
{

/** The drop-down of the address field: one entry per renderer that discovery
    found, its name with its address and port beside it, the one in use
    ticked. A renderer the user chose that the last browses no longer found
    follows, marked as gone (and ticked while the link is still on it). With
    nothing to show, a single disabled entry says that no renderer was found. */
namespace RendererMenu
{
/** Called with the renderer the user chose. */
using Choose = std::function<void (const RemoteEntry& renderer)>;

juce::PopupMenu create (const std::vector<RemoteEntry>& renderers, const ChosenRenderer& inUse,
                        const std::optional<ChosenRenderer>& chosen, Choose choose);

/** A renderer's name as the network gave it, made safe to show: control
        characters, and every byte beyond ASCII unless the whole name is valid
        UTF-8, become '?'. */
juce::String printableName (const std::string& name);

constexpr const char* noRendererText = "no renderer found";
constexpr const char* goneSuffix = " (gone)";
} // namespace RendererMenu

} // namespace cmachine
