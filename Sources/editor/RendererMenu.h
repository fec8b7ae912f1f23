#pragma once

#include "discovery/RemoteEntry.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <string>
#include <vector>

namespace cmachine
{

/** The drop-down of the address field: one entry per renderer that discovery
    found, its name with its address and port beside it, the one in use ticked.
    With none found, a single disabled entry says so. */
namespace RendererMenu
{
/** Called with the address of the renderer the user chose. */
using Choose = std::function<void (const juce::String& address)>;

juce::PopupMenu create (const std::vector<RemoteEntry>& renderers, const juce::String& addressInUse, Choose choose);

/** A renderer's name as the network gave it, made safe to show: control
        characters, and every byte beyond ASCII unless the whole name is valid
        UTF-8, become '?'. */
juce::String printableName (const std::string& name);

constexpr const char* noRendererText = "no renderer found";
} // namespace RendererMenu

} // namespace cmachine
