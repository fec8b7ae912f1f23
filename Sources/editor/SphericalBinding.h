#pragma once

#include "editor/ControlBinding.h"
#include "editor/ParameterBinding.h"
#include "editor/SphericalPosition.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

namespace cmachine
{

/** The azimuth, elevation and distance sliders bound to the three
    coordinates of the active position triple: a move of any one writes the
    whole triple, converted, on the editor's behalf; a change of either
    triple's position shows them again. Only while it listens, which it does
    while the spherical set is shown: the elevation at the centre, where no
    direction can be read, is the one it showed last. */
class SphericalBinding : public ControlBinding,
                         private juce::Slider::Listener
{
public:
    using IndexSource = ParameterBinding::IndexSource;

    /** The triple's x, y and z, each chosen anew at every step. */
    SphericalBinding (CPlugin& processor, juce::Slider& azimuth, juce::Slider& elevation, juce::Slider& distance,
                      std::array<IndexSource, 3> triple);
    ~SphericalBinding() override;

    void show() override;

    void setListening (bool shouldListen);

private:
    void sliderValueChanged (juce::Slider*) override;
    CartesianPosition readPosition() const;

    juce::Slider &azimuthSlider, &elevationSlider, &distanceSlider;
    ParameterBinding x, y, z;
    bool listening = false;
    float elevationRadians = 0.0f;
};

} // namespace cmachine
