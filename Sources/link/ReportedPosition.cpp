#include "link/ReportedPosition.h"

namespace cmachine
{

ReportedPosition ReportedPosition::plainOf (float x, float y, float z) noexcept
{
    return { Form::plain, allAxes, { x, y, z } };
}

AdmMapping::Position ReportedPosition::applyTo (AdmMapping::Position current) const noexcept
{
    const auto has = [this] (int axis) { return (axes & (1u << static_cast<unsigned> (axis))) != 0; };

    switch (form)
    {
        case Form::plain:
            return { has (0) ? position[0] : current.x, has (1) ? position[1] : current.y, has (2) ? position[2] : current.z };

        case Form::cartesian:
        {
            auto cartesian = AdmMapping::toCartesian (current);
            cartesian.x = has (0) ? position[0] : cartesian.x;
            cartesian.y = has (1) ? position[1] : cartesian.y;
            cartesian.z = has (2) ? position[2] : cartesian.z;
            return AdmMapping::fromCartesian (cartesian);
        }

        case Form::spherical:
        {
            auto spherical = AdmMapping::toSpherical (current);
            spherical.azimuth = has (0) ? position[0] : spherical.azimuth;
            spherical.elevation = has (1) ? position[1] : spherical.elevation;
            spherical.distance = has (2) ? position[2] : spherical.distance;
            return AdmMapping::fromSpherical (spherical);
        }

        case Form::none:
            break;
    }

    return current;
}

} // namespace cmachine
