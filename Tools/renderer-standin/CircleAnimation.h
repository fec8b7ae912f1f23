#pragma once

#include <chrono>
#include <vector>

namespace cmachine::standin
{
/** Moves objects on one slow circle in the horizontal plane, spread evenly
    around it, so that several animated objects never sit on each other. */
class CircleAnimation
{
public:
    struct Position
    {
        int objectNumber;
        float x;
        float y;
    };

    static constexpr double centre = 0.5;
    static constexpr double radius = 0.35;
    static constexpr std::chrono::milliseconds period { 8000 };

    explicit CircleAnimation (std::vector<int> objectNumbers);

    /** Where each object is after the given time since the animation began. */
    std::vector<Position> positionsAt (std::chrono::steady_clock::duration elapsed) const;

    const std::vector<int>& objects() const { return objectNumbers; }

private:
    std::vector<int> objectNumbers;
};
} // namespace cmachine::standin
