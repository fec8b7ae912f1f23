/*
 * Ties the position surface, two interchangeable slider sets and two choice boxes to one plugin
 * instance. The constructor gives the controls their ranges and items first and binds them
 * afterwards. The coordinate box then decides which slider set listens and is visible, while
 * activeCoordinate decides at each access which position triple that set edits. Position change
 * codes repaint the surface through the bindings. The pair, the others and their switch follow no
 * code here, so the owner of the section has to pass them in.
 */
#include "editor/PositionSection.h"

#include "core/CPlugin.h"
#include "editor/ChoiceBinding.h"

namespace cmachine
{

namespace
{
namespace P = ParameterIndex;

constexpr int cartesianId = 1;

void setUpPositionSlider (CSlider& slider, int entry, juce::Slider::SliderStyle style, int textBoxWidth)
{
    ControlSetUp::setRangeFromEntry (slider, entry);
    ControlSetUp::setUpSlider (slider, style, juce::Slider::NoTextBox, textBoxWidth, 20, 0.5);
}
} // namespace

PositionSection::PositionSection (CPlugin& processorToControl)
    : positionSurface (processorToControl),
      processor (processorToControl)
{
    setUpSliders();
    ControlSetUp::addItems (spaceBox, { "no space", "space 1", "space 2", "space 3", "space 4" });
    ControlSetUp::addItems (coordinateBox, { "cartesian", "spherical" });
    bindControls();

    othersButton.setTooltip ("show the other instances' objects");
    // The processor keeps the switch and the surface draws by it, so a click has to tell both;
    // showOthersSwitch brings the same state back the other way.
    othersButton.onClick = [this] {
        const auto on = othersButton.getToggleState();
        processor.setOthersShown (on);
        positionSurface.setOthersShown (on);
    };
}

PositionSection::~PositionSection() = default;

// The set-up gives no control a value: the forced refresh at the end of the
// editor's construction sets every control from the processor, without
// notification, so that opening the editor writes nothing back into the object.
void PositionSection::setUpSliders()
{
    positionSurface.setWantsKeyboardFocus (true);

    setUpPositionSlider (xSlider, P::x, juce::Slider::LinearHorizontal, 50);
    setUpPositionSlider (ySlider, P::y, juce::Slider::LinearVertical, 40);
    setUpPositionSlider (zSlider, P::z, juce::Slider::LinearVertical, 40);

    azimuthSlider.setRange (-180.0, 180.0, 0.5);
    ControlSetUp::setUpSlider (azimuthSlider, juce::Slider::LinearHorizontal, juce::Slider::NoTextBox, 0, 0, 0.0);
    // Stored azimuths grow anticlockwise seen from above; users read them the other way round.
    azimuthSlider.setNegateDisplay (true);

    elevationSlider.setRange (-90.0, 90.0, 0.5);
    ControlSetUp::setUpSlider (elevationSlider, juce::Slider::LinearVertical, juce::Slider::NoTextBox, 40, 20, 0.0);

    distanceSlider.setRange (0.0, 1.0, 0.01);
    ControlSetUp::setUpSlider (distanceSlider, juce::Slider::LinearVertical, juce::Slider::NoTextBox, 40, 20, 0.5);
}

// Adds the coordinate to the first index of the active triple, so x, y and z must stay
// consecutive, in that order, in both triples: coordinate 2 gives P::x + 2, or P::x2 + 2 while the
// partner ball is active. The returned source captures this and must not outlive the section.
ParameterBinding::IndexSource PositionSection::activeCoordinate (int coordinate) const
{
    // The sliders edit whichever triple the surface made active.
    return [this, coordinate] {
        const auto first = processor.getActivePosition() == CSurfaceSlider::partnerBall ? P::x2 : P::x;
        return first + coordinate;
    };
}

void PositionSection::bindControls()
{
    // Both codes are followed because either triple can be the active one, and the surface has to
    // be redrawn when either moves.
    constexpr ChangeCodeSet positions { ChangeCode::position1, ChangeCode::position2 };
    const std::array<CSlider*, 3> cartesian { &xSlider, &ySlider, &zSlider };

    for (std::size_t coordinate = 0; coordinate < cartesian.size(); ++coordinate)
        cartesianBindings[coordinate] = &bindings.add<SliderBinding> (*cartesian[coordinate], activeCoordinate (static_cast<int> (coordinate)),
                                                                      positions, SliderBinding::Gesture::drag);

    // An angle or a distance depends on more than one of x, y and z, so a single binding holds all
    // three sliders and all three coordinate sources.
    sphericalBinding = &bindings.add<SphericalBinding> (azimuthSlider, elevationSlider, distanceSlider,
                                                        std::array { activeCoordinate (0), activeCoordinate (1), activeCoordinate (2) });
    bindings.follow (ConsumerSlot::editor, positions, [this] { positionSurface.repaint(); });

    bindings.add<ChoiceBinding> (spaceBox, P::space);
    // The binding's onChange is the one place here that switches the slider sets; without it both
    // sets would stay visible on top of each other.
    bindings.add<ChoiceBinding> (coordinateBox, P::coordinate).onChange = [this] { updateCoordinateControls(); };
    bindings.follow (ConsumerSlot::editor, { ChangeCode::objectIdentity }, [this] { showObjectNumber(); });
}

void PositionSection::updateCoordinateControls()
{
    // Any selected id other than 1 counts as spherical.
    const auto cartesian = coordinateBox.getSelectedId() == cartesianId;

    // Only the visible set listens, so only it writes the position.
    for (auto* binding : cartesianBindings)
        binding->setListening (cartesian);

    sphericalBinding->setListening (! cartesian);

    for (auto* slider : { &xSlider, &ySlider, &zSlider })
        slider->setVisible (cartesian);

    for (auto* slider : { &azimuthSlider, &elevationSlider, &distanceSlider })
        slider->setVisible (! cartesian);

    // The set just shown may not have followed the position while it was hidden.
    showActivePosition();
}

void PositionSection::showActivePosition()
{
    // Both sets are refreshed, the hidden one too, so this needs no knowledge of the coordinate
    // mode.
    for (auto* binding : cartesianBindings)
        binding->show();

    sphericalBinding->show();
    positionSurface.repaint();
}

void PositionSection::showPair (bool pairOn)
{
    positionSurface.setPairShown (pairOn);
    positionSurface.repaint();
}

void PositionSection::showObjectNumber()
{
    positionSurface.setObjectNumber (processor.getObjectNumber());
}

void PositionSection::showOthersSwitch()
{
    const auto shown = processor.areOthersShown();
    // Without notification the button's onClick does not run, so showing the state does not write
    // it back to the processor.
    othersButton.setToggleState (shown, juce::dontSendNotification);
    positionSurface.setOthersShown (shown);
}

void PositionSection::showOthers (std::vector<CSurfaceSlider::OtherObject> others)
{
    positionSurface.setOthers (std::move (others));
}

void PositionSection::layOut()
{
    constexpr auto m = margin;
    constexpr auto s = surfaceSize;

    // With a margin of 10 and a surface of 260, the surface spans 60 to 320 across and 86 to 346
    // down; the x slider starts at 346, right below it.
    positionSurface.setBounds (m + 50, 86, s, s);
    xSlider.setBounds (m + 50, s + 86, s, 80);
    // Each spherical slider takes the exact place of a cartesian one: azimuth that of x, distance
    // that of y, elevation that of z. This works because updateCoordinateControls shows one set at
    // a time.
    azimuthSlider.setBounds (xSlider.getBounds());
    ySlider.setBounds (m, 86, 40, s);
    distanceSlider.setBounds (ySlider.getBounds());
    zSlider.setBounds (m + s + 60, 86, 40, s);
    elevationSlider.setBounds (zSlider.getBounds());
    coordinateBox.setBounds (60, 55, 95, 22);
    // The three controls above the surface share its width: the coordinate box covers 60 to 155,
    // the button 161 to 219 and this box 225 to 320, with gaps of 6. A wider one would overlap its
    // neighbour.
    spaceBox.setBounds (s - 35, 55, 95, 22);
    // Between the coordinate and the space boxes, above the surface it switches.
    othersButton.setBounds (m + 151, 54, 58, 24);
}

} // namespace cmachine
