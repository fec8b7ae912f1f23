#include "editor/RendererMenu.h"

namespace cmachine
{

juce::PopupMenu RendererMenu::create (const std::vector<RemoteEntry>& renderers, const juce::String& addressInUse, Choose choose)
{
    juce::PopupMenu menu;

    if (renderers.empty())
    {
        juce::PopupMenu::Item none (noRendererText);
        menu.addItem (none.setEnabled (false));
        return menu;
    }

    for (const auto& renderer : renderers)
    {
        const auto address = juce::String (renderer.address);
        juce::PopupMenu::Item item (printableName (renderer.name));
        item.shortcutKeyDescription = address + ":" + juce::String (renderer.port);
        item.setTicked (address == addressInUse);
        item.setAction ([choose, address] { choose (address); });
        menu.addItem (std::move (item));
    }

    return menu;
}

juce::String RendererMenu::printableName (const std::string& name)
{
    const auto validText = juce::CharPointer_UTF8::isValidString (name.data(), static_cast<int> (name.size()));
    std::string shown;

    for (const auto byte : name)
    {
        const auto value = static_cast<unsigned char> (byte);
        const auto unprintable = value < 0x20 || value == 0x7f || (value >= 0x80 && ! validText);
        shown.push_back (unprintable ? '?' : byte);
    }

    return juce::String::fromUTF8 (shown.data(), static_cast<int> (shown.size()));
}

} // namespace cmachine
