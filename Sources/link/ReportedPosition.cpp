/*
 * Merges a possibly partial position into the one an object has now. The current position is
 * converted into the report's form, the named coordinates are replaced there, and the result is
 * converted back.
 */
#include "link/ReportedPosition.h"

namespace cmachine
{

ReportedPosition ReportedPosition::plainOf (float x, float y, float z) noexcept
{
    return { Form::plain, allAxes, { x, y, z } };
}

AdmMapping::Position ReportedPosition::applyTo (AdmMapping::Position current) const noexcept
{
    using Coordinates = std::array<float, 3>;
    // Bit n of axes stands for coordinate n in the form's order: axes 0b010 in the spherical form
    // replaces the elevation and keeps the azimuth and distance.
    const auto replaced = [this] (Coordinates coordinates) {
        for (std::size_t axis = 0; axis < coordinates.size(); ++axis)
            if ((axes & (1u << axis)) != 0)
                coordinates[axis] = position[axis];

        return coordinates;
    };

    switch (form)
    {
        case Form::plain:
        {
            const auto moved = replaced ({ current.x, current.y, current.z });
            return { moved[0], moved[1], moved[2] };
        }

        case Form::cartesian:
        {
            const auto cartesian = AdmMapping::toCartesian (current);
            const auto moved = replaced ({ cartesian.x, cartesian.y, cartesian.z });
            return AdmMapping::fromCartesian ({ moved[0], moved[1], moved[2] });
        }

        case Form::spherical:
        {
            const auto spherical = AdmMapping::toSpherical (current);
            const auto moved = replaced ({ spherical.azimuth, spherical.elevation, spherical.distance });
            return AdmMapping::fromSpherical ({ moved[0], moved[1], moved[2] });
        }

        case Form::none:
            // An empty position leaves the object where it stands.
            break;
    }

    return current;
}

} // namespace cmachine
