/*
 * Checks the conversions behind the editor's position sliders and layer fader against tables of
 * worked values, in both directions. Cartesian coordinates run from 0 to 1 with the centre at 0.5,
 * and the spherical form measures from that centre, so an edge lies at distance 1. The fader law
 * is tested first as plain arithmetic and then against the pixel marks of a real slider.
 */
#include "editor/DbSlider2.h"
#include "editor/LayerFaderLaw.h"
#include "editor/SphericalPosition.h"

#include <gtest/gtest.h>

#include <optional>

using namespace cmachine;

namespace
{
struct SphericalCase
{
    const char* where;
    CartesianPosition cartesian;
    std::optional<float> azimuth; // none where the direction has no azimuth
    float elevation;
    float distance;
};

// Each offset from 0.5 is doubled before the angles are taken. "Upper right" gives (0.6, 0.2,
// 0.4): the azimuth is the angle of 0.6 against 0.2, 71.6 degrees from the top towards the right,
// and the distance is the root of 0.56, 0.74833.
const SphericalCase sphericalCases[] {
    // clang-format off
    { "right edge",  { 1.0f, 0.5f, 0.5f },   90.0f,   0.0f, 1.0f },
    { "left edge",   { 0.0f, 0.5f, 0.5f },  -90.0f,   0.0f, 1.0f },
    { "top edge",    { 0.5f, 1.0f, 0.5f },    0.0f,   0.0f, 1.0f },
    { "bottom edge", { 0.5f, 0.0f, 0.5f },  180.0f,   0.0f, 1.0f },
    { "above",       { 0.5f, 0.5f, 1.0f },  {},      90.0f, 1.0f },
    { "below",       { 0.5f, 0.5f, 0.0f },  {},     -90.0f, 1.0f },
    { "diagonal",    { 0.75f, 0.75f, 0.5f }, 45.0f,   0.0f, 0.70711f },
    { "upper right", { 0.8f, 0.6f, 0.7f },   71.6f,  32.3f, 0.74833f },
    { "lower left",  { 0.2f, 0.3f, 0.1f }, -123.7f, -48.0f, 1.07703f },
    // clang-format on
};
} // namespace

TEST (SphericalPositionTest, ConvertsPointsBothWays)
{
    for (const auto& c : sphericalCases)
    {
        SCOPED_TRACE (c.where);
        const auto spherical = SphericalPosition::fromCartesian (c.cartesian, 0.0f);

        if (c.azimuth.has_value())
        {
            EXPECT_NEAR (spherical.azimuth, *c.azimuth, 1.0e-4f);
        }

        EXPECT_NEAR (spherical.elevation, c.elevation, 1.0e-4f);
        EXPECT_NEAR (spherical.distance, c.distance, 1.0e-4f);

        // The angles are rounded to a tenth of a degree, which moves a point
        // at distance 1 by less than 0.001.
        const auto back = spherical.toCartesian();
        EXPECT_NEAR (back.x, c.cartesian.x, 2.0e-3f);
        EXPECT_NEAR (back.y, c.cartesian.y, 2.0e-3f);
        EXPECT_NEAR (back.z, c.cartesian.z, 2.0e-3f);
    }
}

TEST (SphericalPositionTest, TheCentreKeepsThePreviousElevation)
{
    const auto previous = SphericalPosition::fromCartesian ({ 0.5f, 0.7f, 0.8f }, 0.0f);
    // Makes sure the elevation to be kept is clearly not 0, or a centre that simply reset it would
    // pass too.
    ASSERT_GT (previous.elevation, 40.0f);

    const auto centre = SphericalPosition::fromCartesian ({ 0.5f, 0.5f, 0.5f }, previous.elevationRadians);
    EXPECT_FLOAT_EQ (centre.distance, 0.0f);
    EXPECT_FLOAT_EQ (centre.elevationRadians, previous.elevationRadians);
    EXPECT_FLOAT_EQ (centre.elevation, previous.elevation);

    // Just beyond the threshold the elevation is read again.
    const auto near = SphericalPosition::fromCartesian ({ 0.5f, 0.5f, 0.5f - 0.001f }, previous.elevationRadians);
    EXPECT_FLOAT_EQ (near.elevation, -90.0f);
}

TEST (LayerFaderLawTest, MapsLevelsToTheFaderAndBack)
{
    struct Case
    {
        float decibels, fader;
    };
    // The law is fader = (dB + 84)² / 96 - 84. For 0 dB that is 84² / 96 = 73.5, less 84 = -10.5;
    // for -60 dB it is 24² / 96 = 6, less 84 = -78. Both ends, -84 and 12, map to themselves.
    const Case cases[] { { -84.0f, -84.0f }, { -10.5f, 73.5f * 73.5f / 96.0f - 84.0f }, { 0.0f, -10.5f }, { -60.0f, -78.0f }, { 12.0f, 12.0f } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.decibels);
        EXPECT_NEAR (LayerFaderLaw::toFader (c.decibels), c.fader, 1.0e-4f);
        EXPECT_NEAR (LayerFaderLaw::toDecibels (c.fader), c.decibels, 1.0e-4f);
    }

    EXPECT_FLOAT_EQ (LayerFaderLaw::toDecibels (-100.0f), -84.0f) << "values below the range read as its start";
}

TEST (LayerFaderLawTest, TheFaderScaleMarksSitWhereTheLawPutsTheirLevels)
{
    // The marks are fixed pixels, computed for the fader's 270 pixel height in
    // the editor; the thumb's marker must pass through them at those levels.
    DbSlider2 fader ("layer level");
    // Style, range and height together decide where a value lands in pixels, so they are set
    // before a marker is read.
    fader.setSliderStyle (juce::Slider::LinearVertical);
    fader.setRange (-84.0, 12.0, 0.0);
    fader.setSize (60, 270);

    for (const auto& mark : DbSlider2::scale)
    {
        SCOPED_TRACE (mark.label);
        // The label's own text is the level in decibels, so a mark whose label and pixel disagree
        // fails here.
        fader.setValue (LayerFaderLaw::toFader (juce::String (mark.label).getFloatValue()), juce::dontSendNotification);
        EXPECT_NEAR (fader.getMarkerBounds().getY(), static_cast<float> (mark.y), 0.5f);
    }
}
