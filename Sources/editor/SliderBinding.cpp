/*
 * Carries values both ways between one slider and one parameter. The listener callbacks write the
 * slider's value and open or close the parameter's gesture, while show() copies the parameter back
 * into the slider. The first constructor delegates to the second, which registers the listener, so
 * writing is on from construction until setListening (false) or destruction.
 */
#include "editor/SliderBinding.h"

#include "core/HostParameterList.h"

namespace cmachine
{

SliderBinding::SliderBinding (CPlugin& processor, juce::Slider& sliderToBind, int parameterIndex)
    : SliderBinding (
        processor, sliderToBind, [parameterIndex] { return parameterIndex; },
        { getHostParameterInfo (parameterIndex).changeCode }, Gesture::timed)
{
}

SliderBinding::SliderBinding (CPlugin& processor, juce::Slider& sliderToBind, ParameterBinding::IndexSource parameterIndex,
                              ChangeCodeSet codes, Gesture gestureToUse)
    : ControlBinding (ConsumerSlot::editor, codes),
      slider (sliderToBind),
      parameter (processor, std::move (parameterIndex)),
      gesture (gestureToUse)
{
    slider.addListener (this);
}

SliderBinding::~SliderBinding()
{
    slider.removeListener (this);
}

void SliderBinding::show()
{
    // Without a notification sliderValueChanged does not run, so showing a value does not write it
    // back to the parameter.
    slider.setValue (static_cast<double> (parameter.getValue()), juce::dontSendNotification);
}

void SliderBinding::setListening (bool shouldListen)
{
    if (shouldListen)
        slider.addListener (this);
    else
        slider.removeListener (this);
}

void SliderBinding::sliderValueChanged (juce::Slider*)
{
    parameter.setValue (static_cast<float> (slider.getValue()));
}

void SliderBinding::sliderDragStarted (juce::Slider*)
{
    if (gesture == Gesture::drag)
        parameter.beginGesture();
}

void SliderBinding::sliderDragEnded (juce::Slider*)
{
    parameter.endGesture();
}

} // namespace cmachine
