#pragma once

#include "core/ParameterRanges.h"

namespace cmachine
{

/** How the object's values read in ADM-OSC, and back.

    Positions: ours are x, y, z in 0..1 with 0.5 at the centre, x growing to
    the right, y to the front (the top edge of the position surface) and z
    upwards. ADM-OSC's cartesian axes are the same directions (+x right, +y
    front, +z up) over -1..1:

        X = 2x - 1,  Y = 2y - 1,  Z = 2z - 1        x = (X + 1) / 2, and so on

    ADM-OSC's spherical form has the azimuth in degrees with 0 to the front and
    positive to the left (anticlockwise seen from above), the elevation in
    degrees above the horizontal plane, and the distance from the centre
    normalised to 1 at the middle of a face of the cube:

        azimuth   = atan2 (-X, Y)
        elevation = atan2 (Z, sqrt (X^2 + Y^2))
        distance  = sqrt (X^2 + Y^2 + Z^2)
        X = -d cos (e) sin (a),  Y = d cos (e) cos (a),  Z = d sin (e)

    So azimuth 90 is the left edge (x = 0), -90 the right edge, 180 the back.
    The editor's spherical view shows the same direction with the opposite
    sign of azimuth, and the same elevation and distance. Beyond the sphere of
    distance 1 (towards the cube's edges and corners) the distance grows up to
    the square root of 3; ADM-OSC's range ends at 1, so what is sent is
    limited to 1 in the same direction. At the centre the direction is
    undefined; it reads as azimuth 0 and elevation 0.

    Level: the layer level in dB becomes ADM-OSC's linear gain, 10^(dB / 20);
    a gain at or below that of -84 dB (0 included) reads as -84 dB, the floor
    of the level. Width: ours runs 0..2, ADM-OSC's 0..1; w = width / 2. */
class AdmMapping
{
public:
    /** Our position: 0..1 on each axis. */
    struct Position
    {
        float x = 0.5f, y = 0.5f, z = 0.5f;
    };

    /** ADM-OSC's cartesian position: -1..1 on each axis. */
    struct Cartesian
    {
        float x = 0.0f, y = 0.0f, z = 0.0f;
    };

    /** ADM-OSC's spherical position: degrees, degrees, normalised distance. */
    struct Spherical
    {
        float azimuth = 0.0f, elevation = 0.0f, distance = 0.0f;
    };

    static Cartesian toCartesian (Position position) noexcept;
    static Position fromCartesian (Cartesian cartesian) noexcept;

    /** The distance is not limited here: up to the square root of 3. */
    static Spherical toSpherical (Position position) noexcept;
    static Position fromSpherical (Spherical spherical) noexcept;

    static float gainOf (float decibels) noexcept;
    static float decibelsOf (float gain) noexcept;

    static float admWidthOf (float width) noexcept;
    static float widthOf (float admWidth) noexcept;

    static constexpr float lowestDecibels = ParameterRanges::lowestLevel;
    static constexpr float highestDecibels = ParameterRanges::highestLevel;
    static constexpr float widthScale = ParameterRanges::widestWidth;
};

} // namespace cmachine
