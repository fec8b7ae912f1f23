/*
 * Checks that a report still waiting from one renderer address is dropped once the controller is
 * given another.
 */
#include "LinkTestFixture.h"

using namespace cmachine;
using namespace cmachine::testing;

namespace P = ParameterIndex;

TEST_F (LinkTest, ReportsReadBeforeTheAddressChangesAreNeverApplied)
{
    auto& plugin = addPlugin();
    quiesce();

    ASSERT_TRUE (peer.send ("/cm/plugin/obj/render/width/1", { { 'f', 0.3f } }));
    ASSERT_TRUE (waitWithMessagesHeldUp ([] { return controller().renderer().hasReportsWaiting(); }));

    controller().setRendererAddress (ChangeSource::editor, "127.0.0.2");
    // Running the loop gives the waiting report its chance to be applied, so an unchanged width
    // means something.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (200);

    EXPECT_FLOAT_EQ (plugin.getParameterValue (P::width), 1.0f) << "127.0.0.1 is no longer the renderer";
    EXPECT_FALSE (controller().isLinkAlive()) << "127.0.0.2 never answered";
}
