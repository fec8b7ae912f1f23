/*
 * Pins down the conversions in AdmMapping with tables of worked values, taking positions, levels
 * and widths in both directions. One position table serves two tests: the first compares with
 * literal coordinates, the second with the angles SphericalPosition gives for the same point. The
 * expected values show the conventions: our axes run from 0 to 1 around a centre of 0.5, the other
 * cartesian form from -1 to 1, and azimuth is positive to the left.
 */
#include "editor/SphericalPosition.h"
#include "link/AdmMapping.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace cmachine;

namespace
{
constexpr float roundTripTolerance = 1.0e-4f;
constexpr float tolerance = 1.0e-4f;
// 0.5 / sqrt (2) and the elevation of a cube's corner, atan (1 / sqrt (2)).
constexpr float halfDiagonal = 0.35355339f;
constexpr float cornerElevation = 35.264390f;

// One point written in three forms that must agree. Each xyz value is twice our value minus one,
// so 0.75 becomes 0.5; the distance is the length of xyz, so a corner lies at sqrt (3), about
// 1.732.
struct MappingCase
{
    const char* where;
    AdmMapping::Position ours;
    AdmMapping::Cartesian xyz;
    AdmMapping::Spherical aed; ///< distance before the limit of what is sent
};

const MappingCase mappingCases[] {
    // clang-format off
    { "right",               { 1.0f, 0.5f, 0.5f },  {  1.0f,  0.0f,  0.0f }, {  -90.0f,   0.0f, 1.0f } },
    { "left",                { 0.0f, 0.5f, 0.5f },  { -1.0f,  0.0f,  0.0f }, {   90.0f,   0.0f, 1.0f } },
    { "front",               { 0.5f, 1.0f, 0.5f },  {  0.0f,  1.0f,  0.0f }, {    0.0f,   0.0f, 1.0f } },
    { "back",                { 0.5f, 0.0f, 0.5f },  {  0.0f, -1.0f,  0.0f }, {  180.0f,   0.0f, 1.0f } },
    { "up",                  { 0.5f, 0.5f, 1.0f },  {  0.0f,  0.0f,  1.0f }, {    0.0f,  90.0f, 1.0f } },
    { "down",                { 0.5f, 0.5f, 0.0f },  {  0.0f,  0.0f, -1.0f }, {    0.0f, -90.0f, 1.0f } },
    { "front left, level",   { 0.5f - halfDiagonal, 0.5f + halfDiagonal, 0.5f },
                             { -0.70710678f, 0.70710678f, 0.0f },             {   45.0f,   0.0f, 1.0f } },
    { "back right, halfway", { 0.75f, 0.25f, 0.5f }, {  0.5f, -0.5f,  0.0f }, { -135.0f,   0.0f, 0.70710678f } },
    { "front right, above",  { 0.75f, 0.75f, 0.75f }, { 0.5f,  0.5f,  0.5f }, {  -45.0f, cornerElevation, 0.8660254f } },
    { "corner, back left, below", { 0.0f, 0.0f, 0.0f }, { -1.0f, -1.0f, -1.0f }, { 135.0f, -cornerElevation, 1.7320508f } },
    { "centre",              { 0.5f, 0.5f, 0.5f },  {  0.0f,  0.0f,  0.0f }, {    0.0f,   0.0f, 0.0f } },
    // clang-format on
};

/** The difference of two angles in degrees, the short way round: 180 and -180 are one direction. */
float angleBetween (float a, float b)
{
    // std::remainder takes off the nearest multiple of 360, so 180 - (-180) leaves 0 and 350 - 10
    // leaves -20, of which only the size counts.
    return std::abs (std::remainder (a - b, 360.0f));
}

void expectNear (AdmMapping::Position actual, AdmMapping::Position expected, float limit)
{
    EXPECT_NEAR (actual.x, expected.x, limit);
    EXPECT_NEAR (actual.y, expected.y, limit);
    EXPECT_NEAR (actual.z, expected.z, limit);
}
} // namespace

TEST (AdmMapping, MapsPositionsToBothFormsAndBack)
{
    for (const auto& c : mappingCases)
    {
        SCOPED_TRACE (c.where);

        const auto xyz = AdmMapping::toCartesian (c.ours);
        EXPECT_NEAR (xyz.x, c.xyz.x, tolerance);
        EXPECT_NEAR (xyz.y, c.xyz.y, tolerance);
        EXPECT_NEAR (xyz.z, c.xyz.z, tolerance);
        expectNear (AdmMapping::fromCartesian (xyz), c.ours, roundTripTolerance);

        const auto aed = AdmMapping::toSpherical (c.ours);
        // Straight up or down the azimuth says nothing.
        if (std::abs (c.aed.elevation) < 90.0f)
        {
            EXPECT_LT (angleBetween (aed.azimuth, c.aed.azimuth), tolerance);
        }

        EXPECT_NEAR (aed.elevation, c.aed.elevation, tolerance);
        EXPECT_NEAR (aed.distance, c.aed.distance, tolerance);
        expectNear (AdmMapping::fromSpherical (aed), c.ours, roundTripTolerance);
        // The table's own angles go back too. Straight up and down they hold azimuth 0, whatever
        // toSpherical chose, and must still lead to the same point.
        expectNear (AdmMapping::fromSpherical (c.aed), c.ours, roundTripTolerance);
    }
}

TEST (AdmMapping, TheEditorShowsTheSameDirectionWithTheAzimuthMirrored)
{
    for (const auto& c : mappingCases)
    {
        SCOPED_TRACE (c.where);
        const auto aed = AdmMapping::toSpherical (c.ours);
        const auto shown = SphericalPosition::fromCartesian ({ c.ours.x, c.ours.y, c.ours.z }, 0.0f);

        // The editor rounds its angles to a tenth of a degree.
        if (std::abs (aed.elevation) < 89.0f && aed.distance > 0.0f)
        {
            // Right is -90 in one form and 90 in the other. The back may be 180 against -180,
            // which angleBetween counts as equal. The limit is half a rounding step.
            EXPECT_LE (angleBetween (shown.azimuth, -aed.azimuth), 0.05f);
        }

        EXPECT_NEAR (shown.elevation, aed.elevation, 0.05f);
        EXPECT_NEAR (shown.distance, aed.distance, tolerance);
    }
}

// A level is 20 * log10 (gain), so 0.1 stands for -20 dB. The floor of -84 dB is a gain of about
// 6.3e-5; 6.0e-5 would be about -84.4 dB and is held at the floor.
TEST (AdmMapping, LevelsBecomeLinearGainsAndBack)
{
    struct Case
    {
        float decibels;
        float gain;
        float backToDecibels;
    };
    const Case cases[] {
        // clang-format off
        {   0.0f,      1.0f,         0.0f },
        {  -6.0206f,   0.5f,        -6.0206f },
        { -20.0f,      0.1f,       -20.0f },
        {  12.0f,      3.9810717f,  12.0f },
        { -84.0f,      6.3095734e-5f, -84.0f },
        // clang-format on
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.decibels);
        // The limit scales with the gain: at -84 dB a fixed limit of 1.0e-4 would accept even
        // zero.
        EXPECT_NEAR (AdmMapping::gainOf (c.decibels), c.gain, c.gain * 1.0e-5f);
        EXPECT_NEAR (AdmMapping::decibelsOf (AdmMapping::gainOf (c.decibels)), c.backToDecibels, 1.0e-3f);
    }

    // A gain below the floor of the level, silence included, is the floor.
    for (const auto gain : { 0.0f, 1.0e-9f, 6.0e-5f })
        EXPECT_FLOAT_EQ (AdmMapping::decibelsOf (gain), -84.0f) << gain;
}

// Halving takes 0 to 2 onto 0 to 1: 1.5 becomes 0.75. Both directions start from the table, so an
// error in one can't cancel an error in the other.
TEST (AdmMapping, WidthsMapOntoTheUnitRange)
{
    struct Case
    {
        float width;
        float admWidth;
    };
    const Case cases[] { { 0.0f, 0.0f }, { 1.0f, 0.5f }, { 1.5f, 0.75f }, { 2.0f, 1.0f } };

    for (const auto& c : cases)
    {
        EXPECT_FLOAT_EQ (AdmMapping::admWidthOf (c.width), c.admWidth);
        EXPECT_FLOAT_EQ (AdmMapping::widthOf (c.admWidth), c.width);
    }
}
