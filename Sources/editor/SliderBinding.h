#pragma once

#include "editor/ControlBinding.h"
#include "editor/ParameterBinding.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace cmachine
{

/** A slider or knob bound to one parameter: what the user sets is written
    on the editor's behalf, and the slider shows the value again when the
    parameter's code comes to slot 0, the slot of every change, the host's
    automation included.

    The position sliders hold a user gesture open from the press to the
    release of a drag, as the surface does; every other control leaves the
    gesture to the parameter, which closes it nine ticks after the last
    change. */
class SliderBinding : public ControlBinding,
                      private juce::Slider::Listener
{
public:
    enum class Gesture
    {
        timed, ///< the parameter's own, closed nine ticks after the last change
        drag   ///< a user gesture from the press to the release
    };

    /** Follows the parameter's own code; the gesture is the parameter's. */
    SliderBinding (CPlugin& processor, juce::Slider& slider, int parameterIndex);

    /** The parameter chosen at each step, following the given codes. */
    SliderBinding (CPlugin& processor, juce::Slider& slider, ParameterBinding::IndexSource parameterIndex,
                   ChangeCodeSet codes, Gesture gesture);

    ~SliderBinding() override;

    void show() override;

    /** Starts or stops writing what the user sets: a slider that is hidden
        writes nothing. */
    void setListening (bool shouldListen);

private:
    void sliderValueChanged (juce::Slider*) override;
    void sliderDragStarted (juce::Slider*) override;
    void sliderDragEnded (juce::Slider*) override;

    juce::Slider& slider;
    ParameterBinding parameter;
    const Gesture gesture;
};

} // namespace cmachine
