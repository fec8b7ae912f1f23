#pragma once

#include "editor/CButton.h"
#include "editor/CDropDownButton.h"
#include "editor/CLabel.h"
#include "editor/CLinkLamp.h"
#include "editor/CTextEditor.h"
#include "editor/ControlBindings.h"
#include "editor/EditorLinks.h"

#include <functional>

namespace cmachine
{

class AddressBinding;
struct RemoteEntry;

/** The links' part of the editor's top bar: the renderer's address with
    the drop-down of the renderers that discovery found, the lamp that shows
    whether the renderer answers, the ports, and the "ADM" button, lit while
    ADM-OSC is on, that opens its settings. Everything is read and set
    through the links' consoles (EditorLinks). */
class LinkBar
{
public:
    LinkBar (CPlugin& processor, const EditorLinks& links, juce::Component& focusAfterEntry);
    ~LinkBar();

    /** Places the controls in the editor's coordinates, for its width. */
    void layOut (int width);

    /** The drop-down of the address field: the renderers that the last
        browses found, newest browse first, the one in use ticked; choosing
        one applies its address as if it had been typed. With none found, a
        single disabled entry says so. */
    juce::PopupMenu createRendererMenu();

    ControlBindings& getBindings() noexcept { return bindings; }

    /** Called when the "ADM" button is clicked. */
    std::function<void()> onAdmClick;

    CTextEditor addressEditor { "IP Address" };
    CLabel addressLabel { "IP Address Label", "IP" };
    CLabel outPortLabel { "port label1", "port out 5341" };
    CLabel inPortLabel { "port label2", "in 5342" };
    CLinkLamp linkLamp { "link lamp" };
    CDropDownButton rendererButton { "renderers" };
    CButton admButton { "ADM" };

private:
    void showPorts();
    void showLinkState();
    CLinkLamp::State getLinkLampState (bool linkAlive) const;
    juce::String describeLink() const;
    void showRendererMenu();
    void chooseRenderer (const RemoteEntry& renderer);

    CPlugin& processor;
    const EditorLinks links;
    // After the controls, so that the bindings let go of them first.
    ControlBindings bindings { processor };
    AddressBinding* address = nullptr;
};

} // namespace cmachine
