/*
 * Checks the positions CircleAnimation gives for an elapsed time: points on a circle of radius
 * 0.35 around (0.5, 0.5), turned once a period. Objects come back in the order their numbers were
 * given, at equal angles, the first starting at the rightmost point.
 */
#include "CircleAnimation.h"

#include <gtest/gtest.h>

#include <cmath>

namespace cmachine::standin
{
namespace
{
using namespace std::chrono_literals;

constexpr float tolerance = 1.0e-5f;

void expectAt (const CircleAnimation::Position& position, int objectNumber, float x, float y)
{
    EXPECT_EQ (position.objectNumber, objectNumber);
    EXPECT_NEAR (position.x, x, tolerance) << "object " << objectNumber;
    EXPECT_NEAR (position.y, y, tolerance) << "object " << objectNumber;
}

TEST (CircleAnimation, OneObjectTurnsOnceAPeriodAnticlockwise)
{
    const CircleAnimation animation ({ 5 });

    expectAt (animation.positionsAt (0ms).at (0), 5, 0.85f, 0.5f);
    // A quarter turn takes the object from x = 0.5 + 0.35 to y = 0.5 + 0.35. Turning the other way
    // would give y = 0.15 here, so this line fixes the direction.
    expectAt (animation.positionsAt (CircleAnimation::period / 4).at (0), 5, 0.5f, 0.85f);
    expectAt (animation.positionsAt (CircleAnimation::period / 2).at (0), 5, 0.15f, 0.5f);
    expectAt (animation.positionsAt (CircleAnimation::period).at (0), 5, 0.85f, 0.5f);
}

TEST (CircleAnimation, ObjectsAreSpreadEvenlyAroundTheCircle)
{
    const CircleAnimation animation ({ 2, 9, 40, 41 });
    const auto positions = animation.positionsAt (0ms);

    ASSERT_EQ (positions.size(), 4u);
    expectAt (positions[0], 2, 0.85f, 0.5f);
    // Four objects stand 90 degrees apart, so the second starts where a lone object arrives after
    // a quarter period.
    expectAt (positions[1], 9, 0.5f, 0.85f);
    expectAt (positions[2], 40, 0.15f, 0.5f);
    expectAt (positions[3], 41, 0.5f, 0.15f);
}

TEST (CircleAnimation, StaysOnTheCircleAtAnyTime)
{
    const CircleAnimation animation ({ 1, 2, 3 });

    for (auto elapsed = 0ms; elapsed < 20s; elapsed += 137ms)
        for (const auto& position : animation.positionsAt (elapsed))
            EXPECT_NEAR (std::hypot (position.x - 0.5f, position.y - 0.5f), 0.35f, tolerance);
}
} // namespace
} // namespace cmachine::standin
