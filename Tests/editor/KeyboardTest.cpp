/*
 * Presses an arrow key on the surface of an open editor and counts the OSC messages a RendererPeer
 * collects for it. The controller's own timer is stopped before the editor opens, so the link
 * sends when the test calls timerCallback, each time after waitForDelivery has brought the posted
 * codes to their slots.
 */
#include "EditorTestSupport.h"
#include "RendererPeer.h"

#include <gtest/gtest.h>

using namespace cmachine;
using namespace cmachine::testing;

namespace
{
namespace P = ParameterIndex;

using KeyboardTest = EditorFixture;
} // namespace

// What a key moves reaches the renderer as a drag's moves do: once, with the
// value it has at the next tick of the link.
TEST_F (KeyboardTest, AnArrowKeyReachesTheRendererAsOneChangeOnTheNextTick)
{
    RendererPeer renderer;
    ASSERT_TRUE (renderer.isReady());
    auto* controller = CController::getInstance();
    controller->stopTimer();
    openEditor();
    plugin->setParameterValue (ChangeSource::link, P::x, 0.5f);
    waitForDelivery (*plugin);
    controller->timerCallback();
    // Discards what the set-up sent, so that the count below covers the key press alone.
    renderer.collectSentSoFar();

    const auto path = "/cm/plugin/obj/pos/xyz/" + juce::String (plugin->getObjectNumber());
    ASSERT_TRUE (child<CSurfaceSlider> (surfaceChild).keyPressed ({ juce::KeyPress::rightKey, juce::ModifierKeys::noModifiers, 0 }));
    waitForDelivery (*plugin);
    controller->timerCallback();

    std::vector<ReceivedMessage> positions;

    for (auto& message : renderer.collectSentSoFar())
        if (message.path == path)
            positions.push_back (message);

    ASSERT_EQ (positions.size(), 1u);
    // From x at 0.5 one press adds 0.01; y stays where it was.
    EXPECT_NEAR (static_cast<float> (positions.front().arguments[0]), 0.51f, 1.0e-4f);
    EXPECT_NEAR (static_cast<float> (positions.front().arguments[1]), 0.5f, 1.0e-4f);

    controller->timerCallback();
    EXPECT_FALSE (renderer.receivedSoFar (path)) << "and nothing more on the tick after";
}
