#include "CallingBackHost.h"
#include "LinkTestFixture.h"

using namespace cmachine;
using namespace cmachine::testing;

namespace
{
namespace P = ParameterIndex;
namespace C = ChangeCode;

ComputerRecord computerDriving (const std::string& name, std::initializer_list<int> objects)
{
    ComputerRecord computer { name, "10.0.0.7", {} };

    for (const auto number : objects)
        computer.session.setDriven (number, true);

    return computer;
}
} // namespace

TEST_F (LinkTest, InstancesAreNumberedOneAboveTheHighestNumberInUse)
{
    auto& one = addPlugin();
    addPlugin();
    auto& three = addPlugin();
    EXPECT_EQ (one.getObjectNumber(), 1);
    EXPECT_EQ (three.getObjectNumber(), 3);

    plugins.erase (plugins.begin() + 1);
    EXPECT_EQ (addPlugin().getObjectNumber(), 4);

    one.setObjectNumber (ChangeSource::editor, 10);
    EXPECT_EQ (addPlugin().getObjectNumber(), 11);
    EXPECT_EQ (controller().getNumInstances(), 4);
}

// What the other computers drive counts, as far as one above it is still an
// object number; a restored instance keeps the number it was saved with.
TEST_F (LinkTest, ANewInstanceTakesOneAboveTheHighestNumberDrivenOnAnyComputer)
{
    auto& first = addPlugin();
    auto& session = controller().computerSession();
    ASSERT_TRUE (session.speaksForComputer());

    session.setOtherComputers ({ computerDriving ("stage", { 3, 9 }) });
    EXPECT_EQ (addPlugin().getObjectNumber(), 10);

    first.setObjectNumber (ChangeSource::editor, 20);
    EXPECT_EQ (addPlugin().getObjectNumber(), 21) << "this computer's own highest";

    session.setOtherComputers ({ computerDriving ("stage", { 30 }), computerDriving ("edit", { 128 }) });
    EXPECT_EQ (addPlugin().getObjectNumber(), 31) << "a computer on the highest number leaves the numbering alone";

    juce::MemoryBlock state;
    first.getStateInformation (state);
    auto& restored = addPlugin();
    restored.setStateInformation (state.getData(), static_cast<int> (state.getSize()));
    EXPECT_EQ (restored.getObjectNumber(), 20);
}

TEST_F (LinkTest, TheFirstInstanceSendsItsPositionToObjectOne)
{
    auto& plugin = addPlugin();
    plugin.setParameterValue (ChangeSource::host, P::z, 0.9f);
    ASSERT_TRUE (reachesController (plugin, C::position1));
    tick();
    EXPECT_TRUE (peer.nextMessageTo ("/cm/plugin/obj/pos/xyz/1").has_value());
}

TEST_F (LinkTest, ANewControllerStartsFromTheDefaults)
{
    addPlugin();
    controller().setRendererAddress (ChangeSource::editor, "127.0.0.9");
    plugins.clear();
    ASSERT_EQ (CController::getInstanceWithoutCreating(), nullptr);

    addPlugin();
    EXPECT_EQ (controller().getRendererAddress(), "127.0.0.1");
    EXPECT_EQ (controller().getOutPort(), 5341);
    EXPECT_EQ (controller().renderer().getInPort(), 5342);
    EXPECT_TRUE (controller().renderer().isReceiverBound());
    EXPECT_FALSE (controller().isLinkAlive());
}

// "osc on" is the parameter's alone: a track saved with it off comes back off
// and stays off the renderer, ticks after the restore included.
TEST_F (LinkTest, AnInstanceRestoredWithOscOffStaysOffTheRenderer)
{
    juce::MemoryBlock state;
    auto& saving = addPlugin();
    saving.setObjectNumber (ChangeSource::editor, 4);
    saving.setOscEnabled (ChangeSource::editor, 0);
    saving.getStateInformation (state);
    plugins.clear();

    auto& restored = addPlugin();
    restored.setStateInformation (state.getData(), static_cast<int> (state.getSize()));
    ASSERT_TRUE (allPostsDelivered (restored));
    tick (repeatedRequestTicksAndMore);

    EXPECT_EQ (restored.getObjectNumber(), 4);
    EXPECT_EQ (restored.getOscEnabled(), 0);
    EXPECT_FLOAT_EQ (restored.getParameterValue (P::oscOn), 0.0f);

    for (const auto& message : peer.collectSentSoFar())
        EXPECT_EQ (message.path, "/cm/plugin/tempo") << "only the link's own keep-alive and tempo may go out";
}

// A host may call back into the plug-in from its notification of a change,
// or wait there for a thread of its own that does: the link's lock must be
// free whenever the host is told of a report or of the gesture around it.
TEST_F (LinkTest, TheHostIsToldOfReportsAndTheirGesturesWithTheLinksLockFree)
{
    auto& plugin = addPlugin();
    quiesce();
    CallingBackHost xHost (*plugin.getParameters()[P::x]);
    CallingBackHost masterHost (*plugin.getParameters()[P::masterOn]);

    deliverToPlugin ("/cm/plugin/obj/pos/xyz/1", { { 'f', 0.1f }, { 'f', 0.2f }, { 'f', 0.3f } });
    deliverToPlugin ("/cm/plugin/master/on", { { 'i', 1 } });
    tick (ParameterGesture::idleTicksToClose);

    EXPECT_NEAR (plugin.getParameterValue (P::x), 0.1f, 1.0e-6f);
    EXPECT_FLOAT_EQ (plugin.getParameterValue (P::masterOn), 1.0f);
    EXPECT_EQ (xHost.getCallBacks(), 3) << "gesture begin, value, gesture end";
    EXPECT_EQ (masterHost.getCallBacks(), 3);
    EXPECT_EQ (xHost.getStalls() + masterHost.getStalls(), 0) << "the host's thread waited for the link's lock";
}
