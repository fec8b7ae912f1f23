#include "editor/ObjectNumberBinding.h"

#include "core/CPlugin.h"
#include "core/LeadingInteger.h"

#include <optional>

namespace cmachine
{

namespace
{
/** The number typed into the object field, by the leading-integer rule; none
    when the text does not start with one (an emptied field would be object 0,
    which the parameter's range makes 1). */
std::optional<int> readTypedObjectNumber (const juce::String& text)
{
    const auto trimmed = text.trimStart();
    const auto magnitude = trimmed.startsWithChar ('-') || trimmed.startsWithChar ('+') ? trimmed.substring (1) : trimmed;

    if (! juce::CharacterFunctions::isDigit (magnitude[0]))
        return std::nullopt;

    return readLeadingInteger (text.toStdString());
}
} // namespace

ObjectNumberBinding::ObjectNumberBinding (CPlugin& processorToUse, CDigital& box, juce::Component& focusTarget)
    : FieldBinding (box.getField(), focusTarget, ConsumerSlot::editor, { ChangeCode::objectIdentity }),
      processor (processorToUse),
      numberBox (box)
{
    auto& up = numberBox.getIncrementButton();
    auto& down = numberBox.getDecrementButton();
    up.onClick = [this, &up] { step (up, true); };
    down.onClick = [this, &down] { step (down, false); };
}

ObjectNumberBinding::~ObjectNumberBinding()
{
    numberBox.getIncrementButton().onClick = nullptr;
    numberBox.getDecrementButton().onClick = nullptr;
}

void ObjectNumberBinding::show()
{
    field.setText (juce::String (processor.getObjectNumber()));
}

void ObjectNumberBinding::commit (const juce::String& typed)
{
    // The parameter's range limits the number; the field shows the result when
    // the object's change code comes back. Without a number the field shows
    // the object again.
    if (const auto number = readTypedObjectNumber (typed))
        processor.setObjectNumber (ChangeSource::editor, *number);
    else
        show();
}

void ObjectNumberBinding::step (juce::Button& arrow, bool upwards)
{
    const auto range = processor.getFloatParameter (ParameterIndex::objectNumber)->getNormalisableRange();
    const auto lowest = juce::roundToInt (range.start);
    const auto highest = juce::roundToInt (range.end);
    const auto shown = readLeadingInteger (field.getText().toStdString());

    const auto next = upwards ? (shown >= highest ? lowest : shown + 1)
                              : (shown <= lowest ? highest : shown - 1);

    processor.setObjectNumber (ChangeSource::editor, next);
    arrow.setToggleState (false, juce::dontSendNotification);

    if (onStep != nullptr)
        onStep();
}

} // namespace cmachine
