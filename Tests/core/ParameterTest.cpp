/*
 * Pins how the float, int and choice parameters treat a requested value and what their listener,
 * standing in for the host, hears of it. A request is clamped to the range, dropped if it changes
 * nothing, and otherwise reported within a gesture that ticks close once changes stop. User
 * gestures are opened and closed explicitly and take precedence over those automatic ones. Ticks
 * are called by hand here, so the timing is counted, not waited for.
 */
#include "core/CAudioParameterChoice.h"
#include "core/CAudioParameterFloat.h"
#include "core/CAudioParameterInt.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace cmachine;

namespace
{
/** Records what the host would be told about one parameter. */
struct HostRecorder : juce::AudioProcessorParameter::Listener
{
    // The value arrives normalised to 0..1, not in the parameter's own range.
    void parameterValueChanged (int, float newValue) override { notifiedValues.push_back (newValue); }
    void parameterGestureChanged (int, bool starting) override { (starting ? begins : ends)++; }

    std::vector<float> notifiedValues;
    int begins = 0, ends = 0;
};

// A parameter with its recorder attached for its whole life. The recorder is declared last and so
// destroyed first, which is why the destructor must detach it before either member goes.
template <typename Parameter>
struct Observed
{
    // Braced lists cannot be deduced through a forwarding template, so callers have to name the
    // range or string array type they pass.
    template <typename... Args>
    explicit Observed (Args&&... args) : parameter (std::forward<Args> (args)...)
    {
        parameter.addListener (&host);
    }
    ~Observed() { parameter.removeListener (&host); }

    Parameter parameter;
    HostRecorder host;
};

CAudioParameterFloat makePosition()
{
    return { "00", "x", { 0.0f, 1.0f, 0.001f, 1.0f }, 0.5f };
}
} // namespace

TEST (CAudioParameterFloat, ChangesSmallerThanOneIntervalDoNothing)
{
    Observed<CAudioParameterFloat> x ("00", "x", juce::NormalisableRange<float> { 0.0f, 1.0f, 0.001f, 1.0f }, 0.5f);

    // The interval is 0.001: 0.5004 lies only 0.0004 from the current 0.5 and is dropped without
    // even a gesture, while 0.502 lies 0.002 away and goes through.
    x.parameter.setValueWithGesture (0.5004f);
    EXPECT_FLOAT_EQ (x.parameter.get(), 0.5f);
    EXPECT_TRUE (x.host.notifiedValues.empty());
    EXPECT_EQ (x.host.begins, 0);

    x.parameter.setValueWithGesture (0.502f);
    EXPECT_NEAR (x.parameter.get(), 0.502f, 1.0e-6f);
    EXPECT_EQ (x.host.notifiedValues.size(), 1u);
    EXPECT_EQ (x.host.begins, 1);
}

TEST (CAudioParameterFloat, ValuesAreClampedAndNaNIsIgnored)
{
    struct Case
    {
        float requested, expected;
    };
    const Case cases[] { { 0.0f, 1.0f }, { 2000.0f, 1024.0f }, { -1.0e30f, 1.0f }, { std::numeric_limits<float>::infinity(), 1024.0f }, { 60.0f, 60.0f } };

    for (const auto& c : cases)
    {
        CAudioParameterFloat snapshot ("20", "snapshot number", { 1.0f, 1024.0f, 0.1f, 1.0f }, 1.0f);
        // Starting from 500 makes a clamp to 1 a visible change; from the default of 1 it would
        // look the same as an ignored request.
        snapshot.setValueWithGesture (500.0f);
        snapshot.setValueWithGesture (c.requested);
        EXPECT_FLOAT_EQ (snapshot.get(), c.expected) << c.requested;
    }

    CAudioParameterFloat snapshot ("20", "snapshot number", { 1.0f, 1024.0f, 0.1f, 1.0f }, 1.0f);
    snapshot.setValueWithGesture (std::numeric_limits<float>::quiet_NaN());
    EXPECT_FLOAT_EQ (snapshot.get(), 1.0f);
}

TEST (CAudioParameterFloat, ABurstOpensOneGestureThatClosesOnTheNinthIdleTick)
{
    Observed<CAudioParameterFloat> x ("00", "x", juce::NormalisableRange<float> { 0.0f, 1.0f, 0.001f, 1.0f }, 0.5f);

    for (int i = 1; i <= 10; ++i)
    {
        // Steps of 0.01 are ten intervals wide, so every pass is a real change and restarts the
        // idle count before the single tick can add up.
        x.parameter.setValueWithGesture (0.5f + 0.01f * static_cast<float> (i));
        x.parameter.tickGesture();
    }

    EXPECT_EQ (x.host.begins, 1);
    EXPECT_EQ (x.host.ends, 0);

    // One tick already followed the last change inside the loop.
    for (int tick = 2; tick <= 8; ++tick)
        x.parameter.tickGesture();

    EXPECT_EQ (x.host.ends, 0) << "still open after eight idle ticks";
    x.parameter.tickGesture();
    EXPECT_EQ (x.host.ends, 1) << "closed on the ninth";

    // Further ticks must not end the closed gesture a second time.
    for (int tick = 0; tick < 20; ++tick)
        x.parameter.tickGesture();

    EXPECT_EQ (x.host.begins, 1);
    EXPECT_EQ (x.host.ends, 1);
}

TEST (CAudioParameterFloat, SourceChangesDuringAUserGestureOpenNoGestureOfTheirOwn)
{
    Observed<CAudioParameterFloat> x ("00", "x", juce::NormalisableRange<float> { 0.0f, 1.0f, 0.001f, 1.0f }, 0.5f);

    x.parameter.beginUserGesture();
    x.parameter.beginUserGesture();
    EXPECT_EQ (x.host.begins, 1) << "a second begin is ignored";

    x.parameter.setValueWithGesture (0.7f);
    x.parameter.setValueWithGesture (0.8f);

    // Twenty ticks are well past the nine that would close an automatic gesture.
    for (int tick = 0; tick < 20; ++tick)
        x.parameter.tickGesture();

    EXPECT_EQ (x.host.notifiedValues.size(), 2u);
    EXPECT_EQ (x.host.begins, 1);
    EXPECT_EQ (x.host.ends, 0) << "ticks do not close a user gesture";

    x.parameter.endUserGesture();
    x.parameter.endUserGesture();
    EXPECT_EQ (x.host.ends, 1);
    // The idle count stands at its closing mark, so later ticks find no automatic gesture left to
    // close.
    EXPECT_EQ (x.parameter.getGesture().getIdleTicks(), ParameterGesture::idleTicksToClose);
}

TEST (CAudioParameterFloat, AUserGestureForgetsAnOpenSourceGesture)
{
    Observed<CAudioParameterFloat> x ("00", "x", juce::NormalisableRange<float> { 0.0f, 1.0f, 0.001f, 1.0f }, 0.5f);

    x.parameter.setValueWithGesture (0.7f);
    x.parameter.beginUserGesture();
    x.parameter.endUserGesture();

    for (int tick = 0; tick < 20; ++tick)
        x.parameter.tickGesture();

    // One begin belongs to the source change and one to the user; the only end is the user's, as
    // the ticks no longer know of the first gesture.
    EXPECT_EQ (x.host.begins, 2);
    EXPECT_EQ (x.host.ends, 1) << "the host never sees more ends than begins";
}

TEST (CAudioParameterFloat, EverySetValueMovesTheLatestValueIntoThePreviousOne)
{
    auto x = makePosition();
    auto& asHostSees = static_cast<juce::AudioProcessorParameter&> (x);

    // The second, equal call matters: the first leaves 0.5 as the previous value and 0.25 as the
    // latest, and the repeat moves 0.25 into the previous one. Dropping equal values here would
    // leave 0.5 behind.
    asHostSees.setValue (0.25f);
    asHostSees.setValue (0.25f);
    EXPECT_FLOAT_EQ (x.getPreviousValue(), 0.25f);

    asHostSees.setValue (0.75f);
    EXPECT_FLOAT_EQ (x.getPreviousValue(), 0.25f);
    EXPECT_FLOAT_EQ (x.getLatestValue(), 0.75f);
}

TEST (CAudioParameterFloat, ObjectNumberReadsItsBelowRangeInitialValue)
{
    // The initial 0 lies below the range's start of 1 and is kept unclamped, although the
    // normalised default is 0, which stands for 1.
    CAudioParameterFloat objectNumber ("03", "object number", { 1.0f, 128.0f, 1.0f, 1.0f }, 0.0f);
    EXPECT_FLOAT_EQ (objectNumber.get(), 0.0f);
    EXPECT_FLOAT_EQ (static_cast<juce::AudioProcessorParameter&> (objectNumber).getDefaultValue(), 0.0f)
        << "the host sees the start of the range";

    // Going from 0 to 1 is exactly one interval, which is enough to count as a change.
    objectNumber.setValueWithGesture (1.0f);
    EXPECT_FLOAT_EQ (objectNumber.get(), 1.0f);
}

TEST (ParameterSteps, FloatAndIntReport2047WhateverTheRangeChoicesTheirCount)
{
    CAudioParameterFloat objectNumber ("03", "object number", { 1.0f, 128.0f, 1.0f, 1.0f }, 0.0f);
    CAudioParameterInt pairOn ("14", "pair on", 0);
    CAudioParameterChoice renderMode ("08", "render mode", { "min delay", "full delay", "no delay" });
    CAudioParameterChoice space ("13", "space", { "none", "space 1", "space 2", "space 3", "space 4" });
    CAudioParameterChoice coordinate ("16", "coordinate", { "cartesian", "spherical" });

    // Asking through the base class gives the count the host gets, and lets one lambda serve all
    // three types.
    const auto steps = [] (juce::AudioProcessorParameter& parameter) { return parameter.getNumSteps(); };
    EXPECT_EQ (steps (objectNumber), 2047);
    EXPECT_EQ (steps (pairOn), 2047);
    EXPECT_EQ (steps (renderMode), 3);
    EXPECT_EQ (steps (space), 5);
    EXPECT_EQ (steps (coordinate), 2);
}

TEST (CAudioParameterInt, ValuesBeyondTheRangeSelectItsEndAndTheHostSeesANormalisedValue)
{
    struct Case
    {
        int requested, expected;
        bool notified;
    };
    // The parameter starts at 0, so 5 becomes 1 and is reported, while -3 becomes 0, equals the
    // current value and stays silent.
    const Case cases[] { { 1, 1, true }, { 5, 1, true }, { -3, 0, false }, { 0, 0, false } };

    for (const auto& c : cases)
    {
        Observed<CAudioParameterInt> pairOn ("14", "pair on", 0);
        pairOn.parameter.setValueWithGesture (c.requested);

        EXPECT_EQ (pairOn.parameter.get(), c.expected) << c.requested;
        EXPECT_EQ (! pairOn.host.notifiedValues.empty(), c.notified) << c.requested;

        for (auto value : pairOn.host.notifiedValues)
            EXPECT_TRUE (value >= 0.0f && value <= 1.0f) << value;
    }
}

TEST (CAudioParameterChoice, IndicesAreTruncatedAndClampedToTheList)
{
    struct Case
    {
        float requested;
        int expected;
    };
    // The fraction is cut off, not rounded, so 2.99 selects 2; with three choices, 7 and infinity
    // both end at the last index, 2.
    const Case cases[] { { 1.7f, 1 }, { 2.0f, 2 }, { 2.99f, 2 }, { 7.0f, 2 }, { -0.5f, 0 }, { -5.0f, 0 }, { std::numeric_limits<float>::infinity(), 2 } };

    for (const auto& c : cases)
    {
        CAudioParameterChoice renderMode ("08", "render mode", { "min delay", "full delay", "no delay" });
        renderMode.setValueWithGesture (c.requested);
        EXPECT_EQ (renderMode.getIndex(), c.expected) << c.requested;
    }

    Observed<CAudioParameterChoice> renderMode ("08", "render mode", juce::StringArray { "min delay", "full delay", "no delay" });
    // NaN is ignored, and -1 is clamped to index 0, which is already selected, so neither request
    // reaches the listener.
    renderMode.parameter.setValueWithGesture (std::numeric_limits<float>::quiet_NaN());
    renderMode.parameter.setValueWithGesture (-1.0f);
    EXPECT_TRUE (renderMode.host.notifiedValues.empty()) << "no change, no notification";
}

TEST (CAudioParameterChoice, ChoiceGesturesCloseOnTheNinthTick)
{
    Observed<CAudioParameterChoice> space ("13", "space", juce::StringArray { "none", "space 1", "space 2", "space 3", "space 4" });

    space.parameter.setValueWithGesture (3.0f);
    EXPECT_EQ (space.parameter.getIndex(), 3);
    EXPECT_EQ (space.host.begins, 1);

    // No tick has followed the change yet, so all nine are counted here, unlike in the burst test,
    // where the loop already supplied the first.
    for (int tick = 0; tick < 9; ++tick)
        space.parameter.tickGesture();

    EXPECT_EQ (space.host.ends, 1);
}
