/*
 * Connects the object number, pair and OSC controls to the processor and passes number steps and
 * pair changes on to the owner through callbacks. Separately, the owner hands in session
 * snapshots, from which the number field gets its colour and tooltip. Nothing here changes the
 * object number in answer to a conflict; it is only shown.
 */
#include "editor/ObjectBar.h"

#include "core/CPlugin.h"
#include "editor/ButtonBinding.h"
#include "editor/ObjectNumberBinding.h"
#include "editor/Palette.h"
#include "editor/SessionSummary.h"

namespace cmachine
{

namespace
{
namespace P = ParameterIndex;
} // namespace

ObjectBar::ObjectBar (CPlugin& processorToUse, juce::Component& focusAfterEntry)
    : processor (processorToUse)
{
    objectLabel.setFont (juce::Font (FontHeight::label, juce::Font::bold));
    // The label opens the list of every instance.
    objectLabel.setTooltip ("every instance of the session");
    objectLabel.setMouseCursor (juce::MouseCursor::PointingHandCursor);

    // The lambda looks up onObjectNumberStep at each step, so the owner may set it after
    // construction; until then a step is not passed on.
    bindings.add<ObjectNumberBinding> (objectNumberBox, focusAfterEntry).onStep = [this] {
        if (onObjectNumberStep != nullptr)
            onObjectNumberStep();
    };

    bindings.add<ButtonBinding> (pairButton, P::pairOn).onChange = [this] (bool pairOn) {
        if (onPairChange != nullptr)
            onPairChange (pairOn);
    };

    bindings.add<ButtonBinding> (oscButton, P::oscOn);
}

ObjectBar::~ObjectBar() = default;

void ObjectBar::layOut (int width)
{
    // The pair switch ends at x = 115 + 58 = 173, just before LinkBar's address label at 185.
    objectLabel.setBounds (5, 10, 30, 30);
    objectNumberBox.setBounds (35, 10, 75, 29);
    pairButton.setBounds (115, 10, 58, 30);
    oscButton.setBounds (width - 185, 10, 60, 30);
}

// The position is relative to the event's own component, so the component is compared first. A
// press on the label released at local x = 34 is outside its 30 pixels and does not count.
bool ObjectBar::isLabelClick (const juce::MouseEvent& event) const
{
    return event.eventComponent == &objectLabel && objectLabel.getLocalBounds().contains (event.getPosition());
}

void ObjectBar::showSharedNumber (const SessionSnapshot& session)
{
    // The wire is left as it is: both instances still send, and the field
    // tells the user why the object jumps between them.
    const auto sharers = SessionSummary::sharersOf (session, processor);
    const auto computers = SessionSummary::computersSharing (session, processor);
    const auto shared = ! sharers.isEmpty() || ! computers.isEmpty();
    auto& field = objectNumberBox.getField();

    // Both colours are set on every call, so that the warning goes away with the first snapshot
    // that has no sharer.
    field.setColour (juce::TextEditor::backgroundColourId, shared ? Palette::warning : Palette::field);
    field.setColour (juce::TextEditor::outlineColourId, shared ? Palette::warning : Palette::field);
    field.setTooltip (SessionSummary::describeSharers (processor.getObjectNumber(), sharers, computers));
    field.repaint();
}

} // namespace cmachine
