#include "core/CPlugin.h"
#include "editor/ButtonBinding.h"
#include "editor/ParameterBinding.h"

#include "HostCallRecorder.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace cmachine;
using cmachine::testing::HostCallRecorder;

namespace
{
namespace P = ParameterIndex;
using Kind = HostCallRecorder::Kind;

/** The gestures the host heard, in order, as (kind, index). */
std::vector<std::pair<Kind, int>> gesturesOf (HostCallRecorder& recorder)
{
    std::vector<std::pair<Kind, int>> gestures;

    for (const auto& call : recorder.take())
        if (call.kind != Kind::value)
            gestures.emplace_back (call.kind, call.index);

    return gestures;
}
} // namespace

// A binding whose parameter follows the active triple must close the
// gesture where it opened it: closed on the other triple, the first one
// would stay touched, and the host would record the renderer's moves there
// as the user's.
TEST (ParameterBindingTest, AGestureEndsOnTheParameterItBeganOnAndWithTheBinding)
{
    struct Case
    {
        const char* what;
        bool switchTriples;
        bool destroyMidGesture;
    };
    const Case cases[] { { "ended in place", false, false },
                         { "ended after the active triple changed", true, false },
                         { "the binding went away mid-gesture", false, true } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        CPlugin plugin;
        plugin.setActivePosition (CPlugin::mainPosition);
        HostCallRecorder recorder (plugin);

        auto binding = std::make_unique<ParameterBinding> (plugin, [&plugin] {
            return plugin.getActivePosition() == CPlugin::partnerPosition ? P::x2 : P::x;
        });
        binding->beginGesture();
        binding->setValue (0.25f);

        if (c.switchTriples)
            plugin.setActivePosition (CPlugin::partnerPosition);

        if (c.destroyMidGesture)
            binding.reset();
        else
            binding->endGesture();

        EXPECT_FALSE (plugin.getFloatParameter (P::x)->getGesture().isUserGestureOpen());
        EXPECT_EQ (gesturesOf (recorder), (std::vector<std::pair<Kind, int>> { { Kind::gestureBegin, P::x }, { Kind::gestureEnd, P::x } }));
        EXPECT_FLOAT_EQ (plugin.getParameterValue (P::x), 0.25f);
    }
}

// The link switch goes through the processor's own setter, which forgets
// what the links sent for the object: an echo of it must not be ignored
// after the link was switched off and on again.
TEST (ButtonBindingTest, TheLinkSwitchForgetsWhatTheLinksSent)
{
    CPlugin plugin;
    juce::ToggleButton button;
    ButtonBinding binding (plugin, button, P::oscOn);
    binding.show();
    ASSERT_TRUE (button.getToggleState());

    plugin.setSentCodes ({ ChangeCode::position1 });
    button.setToggleState (false, juce::sendNotificationSync);

    EXPECT_EQ (plugin.getOscEnabled(), 0);
    EXPECT_TRUE (plugin.getSentCodes().isEmpty());
}
