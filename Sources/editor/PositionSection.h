#pragma once

#include "core/HostParameterList.h"
#include "editor/CButton.h"
#include "editor/CComboBox.h"
#include "editor/CSlider.h"
#include "editor/CSurfaceSlider.h"
#include "editor/ControlBindings.h"
#include "editor/ControlSetUp.h"
#include "editor/SliderBinding.h"
#include "editor/SphericalBinding.h"

#include <vector>

namespace cmachine
{

/** The position block on the left of the editor: the surface, the sliders
    of the active position triple, in cartesian form (x, y, z) or spherical
    form (azimuth, elevation, distance) as the coordinate mode says, the
    coordinate and the acoustic space choices above the surface, and the
    switch that shows the other instances' objects on it.

    Only the slider set of the coordinate mode is shown, and only it writes
    the position. The x, y and z sliders hold a user gesture open for a
    drag, as the surface does. */
class PositionSection
{
public:
    explicit PositionSection (CPlugin& processorToControl);
    ~PositionSection();

    /** Places the controls in the editor's coordinates. */
    void layOut();

    /** Shows the pair partner on the surface, or not. */
    void showPair (bool pairOn);

    void showObjectNumber();

    /** The user's switch of the others, which a restore on the host's thread
        may change: it has no change code, so it is read on every refresh. */
    void showOthersSwitch();

    void showOthers (std::vector<CSurfaceSlider::OtherObject> others);

    ControlBindings& getBindings() noexcept { return bindings; }

    static constexpr int margin = 10;
    static constexpr int surfaceSize = 260;

    CSurfaceSlider positionSurface;
    CSlider xSlider { ControlSetUp::entryName (ParameterIndex::x) };
    CSlider ySlider { ControlSetUp::entryName (ParameterIndex::y) };
    CSlider zSlider { ControlSetUp::entryName (ParameterIndex::z) };
    CSlider azimuthSlider { "azim" }, elevationSlider { "elev" }, distanceSlider { "dist" };
    CComboBox spaceBox { "space" };
    CComboBox coordinateBox { "coord" };
    CButton othersButton { "others" };

private:
    void setUpSliders();
    void bindControls();
    void updateCoordinateControls();
    void showActivePosition();
    ParameterBinding::IndexSource activeCoordinate (int coordinate) const;

    CPlugin& processor;
    // After the controls, so that the bindings let go of them first.
    ControlBindings bindings { processor };
    std::array<SliderBinding*, 3> cartesianBindings {};
    SphericalBinding* sphericalBinding = nullptr;
};

} // namespace cmachine
