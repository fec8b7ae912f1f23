#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace cmachine::bench
{

/** A host's play head as the audio thread sees it while a session plays:
    a position with a tempo, answered without allocating. */
class FixedTempoPlayHead : public juce::AudioPlayHead
{
public:
    explicit FixedTempoPlayHead (double beatsPerMinute) noexcept;

    juce::Optional<PositionInfo> getPosition() const override;

private:
    double tempo;
};

} // namespace cmachine::bench
