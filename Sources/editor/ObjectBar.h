#pragma once

#include "core/HostParameterList.h"
#include "editor/CButton.h"
#include "editor/CDigital.h"
#include "editor/CLabel.h"
#include "editor/ControlBindings.h"
#include "editor/ControlSetUp.h"
#include "link/SessionView.h"

#include <functional>

namespace cmachine
{

/** The object's part of the editor's top bar: the "obj" label, which opens
    the list of every instance, the object number field with its arrows,
    the pair switch and the switch of the object's link ("OSC").

    The number field turns to the warning colour while another instance of
    the session drives the same object number, or, while "osc on" is on,
    another computer does; its tooltip names them. */
class ObjectBar
{
public:
    ObjectBar (CPlugin& processor, juce::Component& focusAfterEntry);
    ~ObjectBar();

    /** Places the controls in the editor's coordinates, for its width. */
    void layOut (int width);

    void showSharedNumber (const SessionSnapshot& session);

    /** Whether the event is a click on the "obj" label that ends on it. */
    bool isLabelClick (const juce::MouseEvent& event) const;

    ControlBindings& getBindings() noexcept { return bindings; }

    /** Called when the pair switch changes, clicked or shown, with its state. */
    std::function<void (bool pairOn)> onPairChange;

    /** Called after an arrow stepped the object number. */
    std::function<void()> onObjectNumberStep;

    CDigital objectNumberBox { ControlSetUp::entryName (ParameterIndex::objectNumber) };
    CLabel objectLabel { "Source Id Label", "obj" };
    CButton pairButton { "pair" };
    CButton oscButton { "OSC" };

private:
    CPlugin& processor;
    // After the controls, so that the bindings let go of them first.
    ControlBindings bindings { processor };
};

} // namespace cmachine
