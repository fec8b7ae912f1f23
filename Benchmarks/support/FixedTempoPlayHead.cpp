/*
 * Answers every position query with the same constant tempo and a playing transport;
 * PositionInfo's other fields keep their defaults.
 */
#include "FixedTempoPlayHead.h"

namespace cmachine::bench
{

FixedTempoPlayHead::FixedTempoPlayHead (double beatsPerMinute) noexcept
    : tempo (beatsPerMinute)
{
}

juce::Optional<juce::AudioPlayHead::PositionInfo> FixedTempoPlayHead::getPosition() const
{
    PositionInfo position;
    position.setBpm (tempo);
    position.setIsPlaying (true);
    return position;
}

} // namespace cmachine::bench
