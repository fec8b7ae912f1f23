/*
 * Builds the renderer menu from the discovered entries, the renderer in use and the user's choice.
 * Found renderers come first, then a disabled entry for a named choice that is no longer among
 * them, and a placeholder if the menu is still empty. Choosing an entry hands its renderer to the
 * callback.
 */
#include "editor/RendererMenu.h"

#include "discovery/DnsName.h"
#include "discovery/Utf8Text.h"

#include <algorithm>

namespace cmachine
{

namespace
{
/** The renderer in use is known by its name where it has one, since another
    renderer may have taken its old address. */
bool isInUse (const RemoteEntry& renderer, const ChosenRenderer& inUse)
{
    // The address has to match in either case; a name, where there is one, can only rule the
    // renderer out.
    return juce::String (renderer.address) == inUse.address && (inUse.name.empty() || sameDnsName (renderer.name, inUse.name));
}

/** A chosen renderer with a name that no recent browse found. */
bool isGone (const std::vector<RemoteEntry>& renderers, const std::optional<ChosenRenderer>& chosen)
{
    // A choice without a name is never reported as gone.
    return chosen && ! chosen->name.empty()
        && std::none_of (renderers.begin(), renderers.end(), [&] (const RemoteEntry& renderer) { return sameDnsName (renderer.name, chosen->name); });
}
} // namespace

juce::PopupMenu RendererMenu::create (const std::vector<RemoteEntry>& renderers, const ChosenRenderer& inUse,
                                      const std::optional<ChosenRenderer>& chosen, Choose choose)
{
    juce::PopupMenu menu;

    for (const auto& renderer : renderers)
    {
        juce::PopupMenu::Item item (printableName (renderer.name));
        item.shortcutKeyDescription = juce::String (renderer.address) + ":" + juce::String (renderer.port);
        item.setTicked (isInUse (renderer, inUse));
        // Callback and renderer are captured by copy, since the action runs after create has
        // returned and its arguments may no longer exist.
        item.setAction ([choose, renderer] { choose (renderer); });
        menu.addItem (std::move (item));
    }

    if (isGone (renderers, chosen))
    {
        juce::PopupMenu::Item gone (printableName (chosen->name) + goneSuffix);
        gone.shortcutKeyDescription = chosen->address;
        // The address alone decides here, as no found entry carries this name.
        gone.setTicked (chosen->address == inUse.address);
        menu.addItem (gone.setEnabled (false));
    }

    if (menu.getNumItems() == 0)
    {
        juce::PopupMenu::Item none (noRendererText);
        menu.addItem (none.setEnabled (false));
    }

    return menu;
}

juce::String RendererMenu::printableName (const std::string& name)
{
    const auto shown = Utf8Text::printable (name);
    return juce::String::fromUTF8 (shown.data(), static_cast<int> (shown.size()));
}

} // namespace cmachine
