#include "editor/SphericalPosition.h"

#include <cmath>

namespace cmachine
{

namespace
{
constexpr auto halfPi = juce::MathConstants<float>::halfPi;

/** Below this distance from the centre the direction is too uncertain to show. */
constexpr float shortestDistanceWithElevation = 0.001f;

float roundToTenth (float degrees)
{
    return std::round (degrees * 10.0f) / 10.0f;
}

float degreesOf (float radians)
{
    return radians * 90.0f / halfPi;
}

float radiansOf (float degrees)
{
    return halfPi * degrees / 90.0f;
}
} // namespace

SphericalPosition SphericalPosition::fromCartesian (CartesianPosition position, float previousElevationRadians)
{
    const auto x = (position.x - 0.5f) * 2.0f;
    const auto y = (position.y - 0.5f) * 2.0f;
    const auto z = (position.z - 0.5f) * 2.0f;

    SphericalPosition result;
    result.distance = std::sqrt (x * x + y * y + z * z);
    // Rounding can carry z / distance just past 1, where acos has no value.
    result.elevationRadians = result.distance > shortestDistanceWithElevation
        ? halfPi - std::acos (juce::jlimit (-1.0f, 1.0f, z / result.distance))
        : previousElevationRadians;

    // atan2 counts from +x anticlockwise; the azimuth counts from +y clockwise.
    const auto mathematical = degreesOf (std::atan2 (y, x));
    result.azimuth = roundToTenth (180.0f - std::fmod (mathematical + 450.0f, 360.0f));
    result.elevation = roundToTenth (degreesOf (result.elevationRadians));
    return result;
}

CartesianPosition SphericalPosition::toCartesian() const
{
    const auto a = radiansOf (azimuth) + halfPi;
    const auto e = radiansOf (elevation) - halfPi;
    const auto horizontal = std::sin (e) * distance;

    return { (std::cos (a) * horizontal + 1.0f) * 0.5f,
             1.0f - (std::sin (a) * horizontal + 1.0f) * 0.5f,
             (std::cos (e) * distance + 1.0f) * 0.5f };
}

} // namespace cmachine
