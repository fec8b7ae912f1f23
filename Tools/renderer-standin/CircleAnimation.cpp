/*
 * Turns elapsed time into a point on a fixed circle for each object, keeping no state between
 * calls.
 */
#include "CircleAnimation.h"

#include <cmath>

namespace cmachine::standin
{
namespace
{
constexpr double turn = 2.0 * 3.14159265358979323846;
}

CircleAnimation::CircleAnimation (std::vector<int> objectNumbersToMove) : objectNumbers (std::move (objectNumbersToMove)) {}

std::vector<CircleAnimation::Position> CircleAnimation::positionsAt (std::chrono::steady_clock::duration elapsed) const
{
    // Both sides become floating-point seconds, since dividing integer durations would give 0 for
    // the whole first period.
    const auto turns = std::chrono::duration<double> (elapsed) / std::chrono::duration<double> (period);
    std::vector<Position> positions;

    for (std::size_t index = 0; index < objectNumbers.size(); ++index)
    {
        // With two objects after 2 s, turns is 0.25: the first lands at (0.5, 0.85), the second,
        // half a turn on, at (0.5, 0.15).
        const auto angle = turn * (turns + static_cast<double> (index) / static_cast<double> (objectNumbers.size()));
        positions.push_back ({ objectNumbers[index], static_cast<float> (centre + radius * std::cos (angle)),
                               static_cast<float> (centre + radius * std::sin (angle)) });
    }

    return positions;
}
} // namespace cmachine::standin
