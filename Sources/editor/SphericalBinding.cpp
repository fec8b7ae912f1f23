/*
 * Converts between three spherical sliders and three cartesian parameters. A slider move reaches
 * sliderValueChanged, which writes x, y and z; show() reads them back and sets the sliders without
 * a notification. Both directions wait for setListening (true), since a new binding starts out
 * neither registered nor showing.
 */
#include "editor/SphericalBinding.h"

namespace cmachine
{

SphericalBinding::SphericalBinding (CPlugin& processor, juce::Slider& azimuth, juce::Slider& elevation, juce::Slider& distance,
                                    std::array<IndexSource, 3> triple)
    : ControlBinding (ConsumerSlot::editor, { ChangeCode::position1, ChangeCode::position2 }),
      azimuthSlider (azimuth),
      elevationSlider (elevation),
      distanceSlider (distance),
      x (processor, std::move (triple[0])),
      y (processor, std::move (triple[1])),
      z (processor, std::move (triple[2]))
{
}

SphericalBinding::~SphericalBinding()
{
    setListening (false);
}

void SphericalBinding::setListening (bool shouldListen)
{
    listening = shouldListen;

    for (auto* slider : { &azimuthSlider, &elevationSlider, &distanceSlider })
    {
        if (listening)
            slider->addListener (this);
        else
            slider->removeListener (this);
    }
}

CartesianPosition SphericalBinding::readPosition() const
{
    return { x.getValue(), y.getValue(), z.getValue() };
}

void SphericalBinding::show()
{
    if (! listening)
        return;

    // The last elevation goes in and the new one is kept, so the next call at the centre has one
    // to fall back on. For x = 1 and y = z = 0.5 the sliders get azimuth 90, distance 1 and
    // elevation 0.
    const auto spherical = SphericalPosition::fromCartesian (readPosition(), elevationRadians);
    elevationRadians = spherical.elevationRadians;
    azimuthSlider.setValue (static_cast<double> (spherical.azimuth), juce::dontSendNotification);
    distanceSlider.setValue (static_cast<double> (spherical.distance), juce::dontSendNotification);
    elevationSlider.setValue (static_cast<double> (spherical.elevation), juce::dontSendNotification);
}

void SphericalBinding::sliderValueChanged (juce::Slider*)
{
    // Each coordinate depends on more than one slider, so all three are read whichever one moved.
    SphericalPosition spherical;
    spherical.azimuth = static_cast<float> (azimuthSlider.getValue());
    spherical.elevation = static_cast<float> (elevationSlider.getValue());
    spherical.distance = static_cast<float> (distanceSlider.getValue());

    const auto position = spherical.toCartesian();
    x.setValue (position.x);
    y.setValue (position.y);
    z.setValue (position.z);
}

} // namespace cmachine
