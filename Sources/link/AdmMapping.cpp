/*
 * Converts object positions, levels and widths to ADM-OSC's values and back. The functions keep no
 * state: position conversions go through toAdm and toOurs, which compute in double and narrow to
 * float at the end. Positions are not limited in either direction, so input outside a range gives
 * output outside it; only decibelsOf clamps.
 */
#include "link/AdmMapping.h"

#include <algorithm>
#include <cmath>

namespace cmachine
{

namespace
{
constexpr double degreesPerRadian = 180.0 / 3.14159265358979323846;

double toAdm (float ours) noexcept { return 2.0 * static_cast<double> (ours) - 1.0; }
float toOurs (double adm) noexcept { return static_cast<float> ((adm + 1.0) / 2.0); }
} // namespace

AdmMapping::Cartesian AdmMapping::toCartesian (Position position) noexcept
{
    return { static_cast<float> (toAdm (position.x)), static_cast<float> (toAdm (position.y)), static_cast<float> (toAdm (position.z)) };
}

AdmMapping::Position AdmMapping::fromCartesian (Cartesian cartesian) noexcept
{
    return { toOurs (static_cast<double> (cartesian.x)), toOurs (static_cast<double> (cartesian.y)), toOurs (static_cast<double> (cartesian.z)) };
}

AdmMapping::Spherical AdmMapping::toSpherical (Position position) noexcept
{
    // The corner x = 1, y = 1, z = 0.5 becomes 1, 1, 0 here, which reads as azimuth -45, elevation
    // 0 and distance about 1.414.
    const auto x = toAdm (position.x), y = toAdm (position.y), z = toAdm (position.z);
    const auto horizontal = std::sqrt (x * x + y * y);

    // atan2 of two zeros is 0: the centre reads as straight ahead.
    return { static_cast<float> (std::atan2 (-x, y) * degreesPerRadian),
             static_cast<float> (std::atan2 (z, horizontal) * degreesPerRadian),
             static_cast<float> (std::sqrt (horizontal * horizontal + z * z)) };
}

AdmMapping::Position AdmMapping::fromSpherical (Spherical spherical) noexcept
{
    const auto azimuth = static_cast<double> (spherical.azimuth) / degreesPerRadian;
    const auto elevation = static_cast<double> (spherical.elevation) / degreesPerRadian;
    const auto distance = static_cast<double> (spherical.distance);
    const auto horizontal = distance * std::cos (elevation);

    // Azimuth 90, elevation 0, distance 1 gives x = 0, y = 0.5, z = 0.5. A distance of 0 gives the
    // centre whatever the angles.
    return { toOurs (-horizontal * std::sin (azimuth)), toOurs (horizontal * std::cos (azimuth)), toOurs (distance * std::sin (elevation)) };
}

float AdmMapping::gainOf (float decibels) noexcept
{
    return static_cast<float> (std::pow (10.0, static_cast<double> (decibels) / 20.0));
}

float AdmMapping::decibelsOf (float gain) noexcept
{
    // Written as a negated comparison so that NaN also takes this branch, along with zero and
    // negative gains; log10 below sees only positive values.
    if (! (gain > gainOf (lowestDecibels)))
        return lowestDecibels;

    return std::min (highestDecibels, static_cast<float> (20.0 * std::log10 (static_cast<double> (gain))));
}

float AdmMapping::admWidthOf (float width) noexcept
{
    return width / widthScale;
}

float AdmMapping::widthOf (float admWidth) noexcept
{
    return admWidth * widthScale;
}

} // namespace cmachine
