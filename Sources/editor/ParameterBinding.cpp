/*
 * Reaches one plugin parameter for an editor control, asking the index source again at each
 * access. beginGesture keeps in gestureIndex the parameter it opened, so endGesture closes that
 * one even if the source names another by then.
 */
#include "editor/ParameterBinding.h"

#include "core/CPlugin.h"

namespace cmachine
{

ParameterBinding::ParameterBinding (CPlugin& processorToUse, int parameterIndex)
    : ParameterBinding (processorToUse, [parameterIndex] { return parameterIndex; })
{
}

ParameterBinding::ParameterBinding (CPlugin& processorToUse, IndexSource parameterIndex)
    : processor (processorToUse), index (std::move (parameterIndex))
{
}

ParameterBinding::~ParameterBinding()
{
    endGesture();
}

int ParameterBinding::getIndex() const
{
    return index();
}

float ParameterBinding::getValue() const
{
    return processor.getParameterValue (getIndex());
}

void ParameterBinding::setValue (float plainValue)
{
    const auto parameterIndex = getIndex();

    // The link switch changes what the instance is to the links: its own
    // setter also forgets what the last tick sent.
    if (parameterIndex == ParameterIndex::oscOn)
        processor.setOscEnabled (ChangeSource::editor, plainValue != 0.0f ? 1 : 0);
    else
        processor.setParameterValue (ChangeSource::editor, parameterIndex, plainValue);
}

void ParameterBinding::beginGesture()
{
    // A second begin first closes the earlier gesture, so begins and ends stay paired.
    endGesture();

    // Without a float parameter gestureIndex stays noGesture, and the later endGesture returns at
    // once.
    if (auto* parameter = processor.getFloatParameter (getIndex()))
    {
        parameter->beginUserGesture();
        gestureIndex = getIndex();
    }
}

void ParameterBinding::endGesture()
{
    if (gestureIndex == noGesture)
        return;

    if (auto* parameter = processor.getFloatParameter (gestureIndex))
        parameter->endUserGesture();

    gestureIndex = noGesture;
}

void ParameterBinding::setValueAsCompleteGesture (float plainValue)
{
    beginGesture();
    setValue (plainValue);
    endGesture();
}

} // namespace cmachine
