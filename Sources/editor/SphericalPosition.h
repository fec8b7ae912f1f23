#pragma once

#include <juce_graphics/juce_graphics.h>

namespace cmachine
{

/** A position triple: x, y and z in 0..1, with 0.5 as the centre. */
struct CartesianPosition
{
    float x = 0.5f, y = 0.5f, z = 0.5f;
};

/** A position of the object as the editor's spherical sliders show it.

    The cartesian position has x, y and z in 0..1 with 0.5 as the centre. In
    spherical form the azimuth is in degrees, 0 towards +y (the top edge of the
    position surface), 90 towards +x, -90 towards -x and 180 towards -y; the
    elevation is in degrees above the horizontal plane; the distance is 1 at the
    middle of an edge and up to the square root of 3 at a corner.
*/
struct SphericalPosition
{
    float azimuth = 0.0f;
    float elevation = 0.0f;
    float distance = 0.0f;

    /** The elevation before rounding. At the centre no direction can be read,
        so the previous elevation is kept there; callers hand it back in. */
    float elevationRadians = 0.0f;

    /** Converts, rounding both angles to a tenth of a degree. */
    static SphericalPosition fromCartesian (CartesianPosition position, float previousElevationRadians);

    /** The cartesian position of azimuth, elevation and distance. */
    CartesianPosition toCartesian() const;
};

} // namespace cmachine
