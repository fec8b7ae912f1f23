#pragma once

#include "editor/CKnob.h"

namespace cmachine
{

/** A knob for a level in decibels, marked "dB". Its arc spreads the squared
    share of the range over the groove, which gives the upper, more used part
    of the range more travel: the middle of the range sits a quarter of the
    way along. The arc always starts at the groove's start.
*/
class CDbKnob : public CKnob
{
public:
    explicit CDbKnob (const juce::String& name);
    ~CDbKnob() override;

    float getValueAngle() const override;
    float getArcStartAngle() const override;

    void paint (juce::Graphics&) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CDbKnob)
};

} // namespace cmachine
