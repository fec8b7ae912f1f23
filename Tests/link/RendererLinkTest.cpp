/*
 * Checks how the link to the renderer is set up, moved and kept: changes of address and port, the
 * sockets behind them, the repeated request for an object's values, and the choice of a renderer
 * by the user or by discovery. The controller is driven directly or through made-up browse
 * results, while a peer on loopback plays the renderer. Outcomes are read from three places: the
 * controller's state, the changes posted to the consumer slots, and the messages that reach the
 * peer. Ticks are run by hand, so a test decides when the link sends.
 */
#include "DiscoveryBrowses.h"
#include "LinkTestFixture.h"
#include "UdpPortHolder.h"

#include "discovery/DiscoveryLog.h"
#include "discovery/LineGate.h"

#include <functional>
#include <mutex>
#include <vector>

using namespace cmachine;
using namespace cmachine::testing;

namespace
{
namespace P = ParameterIndex;
namespace C = ChangeCode;

// Waits up to 300 ms for all three slots to match the pattern in the same poll. Peeking does not
// take the change out, so a test can ask about several codes in a row and has to clear the slots
// itself before the next step.
bool inSlots (CPlugin& plugin, int code, bool slot0, bool slot1, bool slot2)
{
    return waitUntil ([&] {
        return plugin.peekChange (0, code) == slot0 && plugin.peekChange (1, code) == slot1 && plugin.peekChange (2, code) == slot2;
    },
                      std::chrono::milliseconds (300));
}
} // namespace

// The source of a change decides who hears of it: a change by the editor goes to all three slots,
// while one made on behalf of the link leaves out the last.
TEST_F (LinkTest, AnAddressChangeIsAnnouncedToTheSlotsItsSourceMayReach)
{
    auto& plugin = addPlugin();
    quiesce();

    controller().setRendererAddress (ChangeSource::editor, "127.0.0.2");
    EXPECT_TRUE (inSlots (plugin, C::rendererAddress, true, true, true));
    EXPECT_TRUE (inSlots (plugin, C::linkState, true, true, true));
    // Clears the slots; the changes left from the first step would otherwise spoil the pattern
    // expected after the second.
    quiesce();

    controller().setRendererAddress (ChangeSource::link, "127.0.0.3");
    EXPECT_TRUE (inSlots (plugin, C::rendererAddress, true, true, false));
    quiesce();

    controller().setRendererAddress (ChangeSource::editor, "127.0.0.3");
    ASSERT_TRUE (allPostsDelivered (plugin));
    EXPECT_FALSE (plugin.peekChange (ConsumerSlot::editor, C::rendererAddress)) << "the same address changes nothing";
}

// An announced port is compared with the default but never adopted. 5341 passes without a trace;
// 9000 leaves the ports at 5341 and 5342, yet is reported as a reset and restarts the link.
TEST_F (LinkTest, TheRendererPortNeverLeavesItsDefaultButADifferentOneRestartsTheLink)
{
    auto& plugin = addPlugin();
    quiesce();

    controller().renderer().takeAnnouncedPort (5341);
    ASSERT_TRUE (allPostsDelivered (plugin));
    EXPECT_FALSE (plugin.peekChange (ConsumerSlot::editor, C::portsReset));

    controller().renderer().takeAnnouncedPort (9000);
    EXPECT_EQ (controller().getOutPort(), 5341);
    EXPECT_EQ (controller().renderer().getInPort(), 5342);
    EXPECT_TRUE (inSlots (plugin, C::portsReset, true, true, false));
    EXPECT_TRUE (inSlots (plugin, C::linkState, true, true, false));
}

// A socket cannot be inspected from here, so the sender's port as seen by the peer stands for it:
// a different port after the change means a different socket. The receiving side is checked by a
// message that has to arrive.
TEST_F (LinkTest, AnAddressChangeReopensBothSockets)
{
    auto& plugin = addPlugin();
    quiesce();

    plugin.setParameterValue (ChangeSource::host, P::width, 0.3f);
    ASSERT_TRUE (reachesController (plugin, C::width));
    tick();
    const auto before = peer.nextMessageTo ("/cm/plugin/obj/render/width/1");
    ASSERT_TRUE (before.has_value());

    // Any address on loopback still reaches the peer, which listens on all of them.
    controller().setRendererAddress (ChangeSource::editor, "127.0.0.5");
    plugin.setParameterValue (ChangeSource::host, P::width, 0.6f);
    ASSERT_TRUE (reachesController (plugin, C::width));
    tick();
    const auto after = peer.nextMessageTo ("/cm/plugin/obj/render/width/1");
    ASSERT_TRUE (after.has_value());
    EXPECT_NE (before->senderPort, after->senderPort) << "a new sending socket";

    EXPECT_TRUE (controller().renderer().isReceiverBound());
    deliverToPlugin ("/cm/plugin/obj/curve/pos/1", { { 'f', 0.8f } });
    EXPECT_NEAR (plugin.getParameterValue (P::curvePosition), 0.8f, 1.0e-6f) << "the receiver listens again";
}

TEST_F (LinkTest, WithTheInPortTakenMessagesStillGoOutAndTheRequestRepeatsEveryTick)
{
    // The port has to be taken before the first instance is added, since the receiver is already
    // expected to be unbound right after that.
    UdpPortHolder otherProgram (5342);
    ASSERT_TRUE (otherProgram.isHeld());

    auto& plugin = addPlugin();
    EXPECT_FALSE (controller().renderer().isReceiverBound());
    quiesce();

    plugin.setParameterValue (ChangeSource::host, P::spread, 0.7f);
    ASSERT_TRUE (reachesController (plugin, C::spread));
    tick();
    EXPECT_TRUE (peer.nextMessageTo ("/cm/plugin/obj/pair/spread/1").has_value());

    // With the single tick above, at least 46 ticks have now passed. The next test sees its
    // repeated request at tick 47, so the three ticks below lie in the time of repeats.
    tick (45);
    // Throws away what has been sent up to here, so that the count below covers just the last
    // three ticks.
    peer.collectSentSoFar();
    tick (3);

    int requests = 0;
    for (const auto& message : peer.collectSentSoFar())
        requests += message.path == "/cm/plugin/obj/request/1" ? 1 : 0;

    EXPECT_EQ (requests, 3) << "no receiver, so no confirmation: one request per tick";
}

// The repeat is a one-time event when the receiver works, in contrast to the test before, where it
// comes at each tick. Restoring a session starts the asking afresh.
TEST_F (LinkTest, WithTheReceiverBoundTheRepeatedRequestComesOnceAndAgainAfterARestore)
{
    auto& plugin = addPlugin();
    ASSERT_TRUE (allPostsDelivered (plugin));

    std::vector<int> requestTicks;
    // Runs the ticks from one number to the other, both included. The peer is emptied after each
    // tick, which ties a request to the tick that sent it.
    const auto runTicks = [&] (int from, int to) {
        for (int i = from; i <= to; ++i)
        {
            tick();
            for (const auto& message : peer.collectSentSoFar())
                if (message.path == "/cm/plugin/obj/request/1")
                    requestTicks.push_back (i);
        }
    };

    // Tick 47 is 47 times 50 ms, or 2.35 s. Running on to 60 shows that no second request follows.
    runTicks (1, 60);
    EXPECT_EQ (requestTicks, (std::vector<int> { 47 })) << "after about 2.3 s, once";

    juce::MemoryBlock state;
    plugin.getStateInformation (state);
    // Puts back the instance's own state, so no value differs; the restore as such is what
    // triggers the request at tick 61. The ticks up to 70 show that it is not repeated.
    plugin.setStateInformation (state.getData(), static_cast<int> (state.getSize()));
    runTicks (61, 70);
    EXPECT_EQ (requestTicks, (std::vector<int> { 47, 61 })) << "a restore asks again at once";
}

// Failed sends must neither pile up nor change the target. The test goes from an address without a
// route to a name that does not resolve and ends with a good address, which has to work without a
// new instance.
TEST_F (LinkTest, AnUnreachableRendererOnlyMakesTheSendsFail)
{
    auto& plugin = addPlugin();

    // This namespace has no route beyond loopback.
    controller().setRendererAddress (ChangeSource::editor, "10.255.255.1");
    plugin.setParameterValue (ChangeSource::host, P::width, 0.3f);
    ASSERT_TRUE (reachesController (plugin, C::width));
    // Many more ticks than one send needs, so a value that was put back after a failure would have
    // had time to show up in the slot.
    tick (40);

    EXPECT_FALSE (plugin.peekChange (ConsumerSlot::controller, C::width)) << "the failed value is not retried";
    EXPECT_EQ (controller().getRendererAddress(), "10.255.255.1");

    controller().setRendererAddress (ChangeSource::editor, "not a host name that resolves");
    tick (3);

    controller().setRendererAddress (ChangeSource::editor, "127.0.0.1");
    // A fresh value is needed here, because the 0.3 was given up when its send failed.
    plugin.setParameterValue (ChangeSource::host, P::width, 0.9f);
    ASSERT_TRUE (reachesController (plugin, C::width));
    tick();
    EXPECT_TRUE (peer.nextMessageTo ("/cm/plugin/obj/render/width/1").has_value()) << "a good address brings the link back";
}

// Which senders are accepted follows from the current target. The count of strangers' datagrams
// serves as proof that a datagram was read and refused; an unchanged parameter alone could also
// mean that it had not arrived yet.
TEST_F (LinkTest, ReportsAreAppliedOnlyFromTheRenderersAddresses)
{
    auto& plugin = addPlugin();
    const auto masterLevel = [&plugin] { return plugin.getParameterValue (P::masterLevel); };

    // The renderer elsewhere: what this computer's peer sends is a stranger's.
    controller().setRendererAddress (ChangeSource::editor, "10.20.30.40");
    // The counter may already have moved, so the checks compare with this value instead of zero.
    const auto dropped = controller().renderer().getDatagramsFromStrangers();
    // Sent without the usual marker: that would come from the same address, be refused as well and
    // never be seen.
    ASSERT_TRUE (peer.send ("/cm/plugin/master/level", { { 'f', -42.5f } }));
    ASSERT_TRUE (waitUntil ([&] { return controller().renderer().getDatagramsFromStrangers() == dropped + 1; }));
    EXPECT_NE (masterLevel(), -42.5f);

    // Discovery found that renderer, and its host has this computer's loopback address too.
    DiscoveryBrowses().report (controller().rendererDiscovery(), { { "Studio", "10.20.30.40", 5341, { "10.20.30.41", "127.0.0.1" } } });
    // The marker can arrive only if the peer is accepted now, so this wait is itself the check;
    // the count after it confirms that nothing was refused.
    awaitMarker();
    EXPECT_EQ (controller().renderer().getDatagramsFromStrangers(), dropped + 1);

    // Another renderer typed in: the first one's host addresses no longer count.
    controller().setRendererAddress (ChangeSource::editor, "10.20.30.50");
    ASSERT_TRUE (peer.send ("/cm/plugin/master/level", { { 'f', -42.5f } }));
    ASSERT_TRUE (waitUntil ([&] { return controller().renderer().getDatagramsFromStrangers() == dropped + 2; }));
    EXPECT_NE (masterLevel(), -42.5f);
}

// Discovery may move the link off its default address, but it acts as the link: the last slot is
// left out and no choice of the user is recorded.
TEST_F (LinkTest, ADiscoveredRendererBecomesTheTargetOnBehalfOfTheLink)
{
    auto& plugin = addPlugin();
    quiesce();

    DiscoveryBrowses browses;
    // An entry that stands for no renderer. It must not be mistaken for one, or the link would
    // lose its default address.
    browses.report (controller().rendererDiscovery(), { RemoteEntry::noRemote() });
    ASSERT_TRUE (allPostsDelivered (plugin));
    EXPECT_EQ (controller().getRendererAddress(), "127.0.0.1") << "a browse that heard nothing changes nothing";
    EXPECT_FALSE (plugin.peekChange (ConsumerSlot::editor, C::rendererAddress));

    // The first entry wins although its port is not the default one. Its 9000 is not adopted but
    // causes the port reset expected below; the second entry, with the right port, is not
    // preferred for it.
    browses.report (controller().rendererDiscovery(), { { "Studio", "127.0.0.7", 9000 }, { "Booth", "127.0.0.8", 5341 } });
    EXPECT_EQ (controller().getRendererAddress(), "127.0.0.7") << "the first renderer found";
    EXPECT_EQ (controller().getOutPort(), 5341) << "the ports never move";
    EXPECT_TRUE (inSlots (plugin, C::rendererAddress, true, true, false));
    EXPECT_TRUE (inSlots (plugin, C::portsReset, true, true, false));
    EXPECT_FALSE (controller().getChosenRenderer().has_value()) << "discovery's choice is no user's";

    plugin.setParameterValue (ChangeSource::host, P::spread, 0.4f);
    ASSERT_TRUE (reachesController (plugin, C::spread));
    tick();
    EXPECT_TRUE (peer.receivedSoFar ("/cm/plugin/obj/pair/spread/1")) << "the link follows the new target";
}

namespace
{
using Browse = std::vector<RemoteEntry>;

// A starting situation, a series of browses and the address the link must end on. Only the final
// target is checked, so a case about a step in between needs its own row with fewer browses.
struct AdoptionCase
{
    const char* what;
    std::function<void (CController&, DiscoveryBrowses&)> before; ///< how the link got where it is
    std::vector<Browse> browses;                                  ///< each a few seconds after the one before
    juce::String target;                                          ///< after the browses
};

/** Names the case in test names and failure messages. */
void PrintTo (const AdoptionCase& testCase, std::ostream* stream) { *stream << testCase.what; }

class Adoption : public LinkTest,
                 public ::testing::WithParamInterface<AdoptionCase>
{
protected:
    // Shared by the preparation and the test body, so a browse made by foundStudio is the first of
    // the same series and the later ones follow it in time.
    DiscoveryBrowses browses;
};

// The instance comes first, then the preparation, then the browses in their order. The order
// matters, because whether a renderer counts as gone or a claim as settled depends on the browses
// before.
TEST_P (Adoption, DiscoveryMovesTheLinkOnlyOffItsOwnChoiceAndFollowsARendererByItsSettledName)
{
    addPlugin();
    GetParam().before (controller(), browses);

    for (const auto& found : GetParam().browses)
        browses.report (controller().rendererDiscovery(), found);

    EXPECT_EQ (controller().getRendererAddress(), GetParam().target);
}

const RemoteEntry studio { "Studio", "127.0.0.7", 5341 };
const RemoteEntry booth { "Booth", "127.0.0.8", 5341 };

// Takes the entry by value and changes the copy: the same renderer name at another address, which
// is how a move or a rival claim looks to discovery.
RemoteEntry at (RemoteEntry entry, const char* address)
{
    entry.address = address;
    return entry;
}

/** The same browse, again and again. */
std::vector<Browse> times (int count, const Browse& browse) { return std::vector<Browse> (static_cast<std::size_t> (count), browse); }

// Puts two phases of a case in sequence, for example two browses in which a name settles and then
// five in which it is claimed elsewhere.
std::vector<Browse> joined (std::vector<Browse> first, const std::vector<Browse>& then)
{
    first.insert (first.end(), then.begin(), then.end());
    return first;
}

// Enough browses a few seconds apart for a record that stopped answering to
// count as gone: it missed two of them, over ten seconds and more. A claim
// on its name elsewhere counts only from then on, and settles a browse later.
constexpr int browsesUntilGone = 4;
constexpr int browsesUntilFollowed = browsesUntilGone + 1;

// Leaves the link on its default address, from which discovery is free to move it.
const auto nothingBefore = [] (CController&, DiscoveryBrowses&) {};
// An address without a name, given by the user. It is not given up for another renderer, and it
// can be followed only once browses have settled which name lives there.
const auto typed = [] (const char* address) {
    return [address] (CController& c, DiscoveryBrowses&) { c.setRendererAddress (ChangeSource::editor, address); };
};
// Gives address and name together, so the renderer can be followed without its name being learnt
// first.
const auto chosenBooth = [] (CController& c, DiscoveryBrowses&) { c.chooseRenderer (ChangeSource::editor, "127.0.0.8", "Booth"); };
// Lets discovery make the choice, so the link may later leave it for another renderer once this
// one is gone.
const auto foundStudio = [] (CController& c, DiscoveryBrowses& browses) { browses.report (c.rendererDiscovery(), { studio }); };

// The rows come in groups by who set the target: nobody, discovery, a typed address, a chosen
// renderer. Within a group, neighbours often differ by one condition. A chosen Booth that was
// never heard at its address is followed after two browses, as there is no old record to wait for;
// discovery's Studio, which was heard, needs five. A name claimed by two hosts at once is not
// followed.
INSTANTIATE_TEST_SUITE_P (
    Cases,
    Adoption,
    ::testing::Values (
        // clang-format off
        AdoptionCase { "on the default address: the first renderer found", nothingBefore, { { studio, booth } }, "127.0.0.7" },
        AdoptionCase { "a browse that heard nothing", nothingBefore, { { RemoteEntry::noRemote() } }, "127.0.0.1" },
        AdoptionCase { "on discovery's renderer, found again after another: kept", foundStudio, { { booth, studio } }, "127.0.0.7" },
        AdoptionCase { "on discovery's renderer, missing while its record lives: kept", foundStudio, { { booth }, { booth } }, "127.0.0.7" },
        AdoptionCase { "on discovery's renderer, gone: the first found", foundStudio, times (browsesUntilGone, { booth }), "127.0.0.8" },
        AdoptionCase { "on discovery's renderer, gone while another host claims its name: kept until the claim settles", foundStudio,
                       times (browsesUntilGone, { booth, at (studio, "127.0.0.6") }), "127.0.0.7" },
        AdoptionCase { "on discovery's renderer, claimed elsewhere while its record lives: kept", foundStudio,
                       times (2, { booth, at (studio, "127.0.0.6") }), "127.0.0.7" },
        AdoptionCase { "on discovery's renderer, gone and settled at a new address: followed", foundStudio,
                       times (browsesUntilFollowed, { booth, at (studio, "127.0.0.6") }), "127.0.0.6" },
        AdoptionCase { "typed: kept whatever is found", typed ("127.0.0.9"), { { studio }, { booth } }, "127.0.0.9" },
        AdoptionCase { "typed where a renderer settles, which then moves: followed by the name learnt", typed ("127.0.0.7"),
                       joined (times (2, { booth, studio }), times (browsesUntilFollowed, { booth, at (studio, "127.0.0.6") })),
                       "127.0.0.6" },
        AdoptionCase { "typed: one answer at its address names nothing", typed ("127.0.0.7"),
                       joined ({ { studio } }, times (browsesUntilGone, { at (studio, "127.0.0.6") })), "127.0.0.7" },
        AdoptionCase { "typed: two names at its address name nothing", typed ("127.0.0.7"),
                       joined (times (2, { studio, at (booth, "127.0.0.7") }), times (browsesUntilGone, { at (studio, "127.0.0.6") })),
                       "127.0.0.7" },
        AdoptionCase { "chosen: kept while gone", chosenBooth, times (browsesUntilGone, { studio }), "127.0.0.8" },
        AdoptionCase { "chosen: kept while found", chosenBooth, { { studio, booth } }, "127.0.0.8" },
        AdoptionCase { "chosen: one browse that names it elsewhere is not enough", chosenBooth, { { studio, at (booth, "127.0.0.5") } },
                       "127.0.0.8" },
        AdoptionCase { "chosen: followed under a name settled elsewhere", chosenBooth, times (2, { studio, at (booth, "127.0.0.5") }),
                       "127.0.0.5" },
        AdoptionCase { "chosen: the name in other letter case", chosenBooth, times (2, { RemoteEntry { "BOOTH", "127.0.0.5", 5341 } }),
                       "127.0.0.5" },
        AdoptionCase { "chosen, found at its address and elsewhere: stays", chosenBooth,
                       times (browsesUntilGone, { at (booth, "127.0.0.5"), booth }), "127.0.0.8" },
        AdoptionCase { "chosen, claimed by two other hosts: stays", chosenBooth,
                       times (browsesUntilGone, { at (booth, "127.0.0.5"), at (booth, "127.0.0.4") }), "127.0.0.8" },
        AdoptionCase { "chosen, its name missing from a browse of the claim: the claim starts again", chosenBooth,
                       { { at (booth, "127.0.0.5") }, { studio }, { at (booth, "127.0.0.5") } }, "127.0.0.8" },
        AdoptionCase { "restored: kept", [] (CController& c, DiscoveryBrowses&) { c.rendererDiscovery().restoreRenderer ({ "127.0.0.8", {} }, false); },
                       { { studio } }, "127.0.0.8" },
        AdoptionCase { "the link's own default again forgets the choice",
                       [] (CController& c, DiscoveryBrowses&) { c.setRendererAddress (ChangeSource::editor, "127.0.0.9");
                                                               c.setRendererAddress (ChangeSource::link, "127.0.0.1"); },
                       { { studio } }, "127.0.0.7" },
        AdoptionCase { "a renderer at an address that names no host", nothingBefore,
                       { { at (studio, "127.255.255.255"), at (booth, "127.0.0.0") } }, "127.0.0.1" }));
// clang-format on
} // namespace

// Following changes the address in use but not the user's choice. The link status names both ends
// of the move, and the session keeps the address that was chosen.
TEST_F (LinkTest, AFollowedRendererIsLoggedAndShownWhileTheUsersChoiceKeepsItsAddress)
{
    addPlugin();
    controller().chooseRenderer (ChangeSource::editor, "127.0.0.8", "Booth");

    // The controller's own browses write lines meanwhile, on their thread.
    std::mutex linesLock;
    // Holds only the lines that begin with "Following", as other browses may log at the same time
    // and would make the comparison below depend on timing.
    std::vector<std::string> lines;
    auto gate = std::make_shared<LineGate> ([&] (const std::string& line) {
        const std::lock_guard<std::mutex> lock (linesLock);

        if (line.rfind ("Following", 0) == 0)
            lines.push_back (line);
    });
    DiscoveryLog::install (gate);
    DiscoveryBrowses browses;
    // The first browse that names Booth elsewhere is only a claim, so nothing is followed yet. The
    // second, the same again, settles it.
    browses.report (controller().rendererDiscovery(), { RemoteEntry { "Booth", "127.0.0.5", 5341 } });
    EXPECT_TRUE (controller().getLinkStatus().followedFrom.isEmpty());
    browses.report (controller().rendererDiscovery(), { RemoteEntry { "Booth", "127.0.0.5", 5341 } });
    // The gate's callback refers to the lock and the list on this stack frame, and the list is
    // read below without the lock. Both calls therefore come before the checks and before the test
    // ends.
    DiscoveryLog::uninstall (*gate);
    gate->close();

    EXPECT_EQ (controller().getRendererAddress(), "127.0.0.5");
    EXPECT_EQ (controller().getLinkStatus().followedName, "Booth");
    EXPECT_EQ (controller().getLinkStatus().followedFrom, "127.0.0.8");
    EXPECT_EQ (lines, std::vector<std::string> { "Following renderer Booth from 127.0.0.8 to 127.0.0.5: its old address stopped answering\n" });
    ASSERT_TRUE (controller().getChosenRenderer().has_value());
    EXPECT_EQ (controller().getChosenRenderer()->address, "127.0.0.8") << "a session saves the address the user gave";

    controller().setRendererAddress (ChangeSource::editor, "127.0.0.9");
    EXPECT_TRUE (controller().getLinkStatus().followedFrom.isEmpty()) << "the user's next choice ends the following";
}

TEST_F (LinkTest, AnAddressThatNamesNoHostIsRefusedFromEverySource)
{
    addPlugin();
    controller().setRendererAddress (ChangeSource::editor, "127.0.0.9");

    // The tests' namespace has loopback alone: 127.0.0.0/8. No host name is
    // longer than 253 bytes, and a session could not remember one.
    for (const auto& address : { juce::String ("255.255.255.255"), juce::String ("127.255.255.255"), juce::String ("127.0.0.0"),
                                 juce::String ("224.0.0.251"), juce::String ("0.0.0.0"), juce::String::repeatedString ("h", 254) })
    {
        // The list holds broadcast, network, multicast and unspecified addresses and a name of 254
        // characters, one over the limit. Both ways for a user to set a target are tried with
        // each.
        controller().setRendererAddress (ChangeSource::editor, address);
        controller().chooseRenderer (ChangeSource::editor, address, "Studio");
        EXPECT_EQ (controller().getRendererAddress(), "127.0.0.9") << address;
    }

    // Starts over with no instance, so the link is back on its default address and the restore
    // below is not measured against 127.0.0.9.
    plugins.clear();
    addPlugin();
    // A session can carry an unusable address too. It is dropped together with its name, so no
    // choice remains and the default stays in force.
    controller().rendererDiscovery().restoreRenderer ({ "127.255.255.255", "Studio" }, true);
    EXPECT_EQ (controller().getRendererAddress(), "127.0.0.1");
    EXPECT_FALSE (controller().getChosenRenderer().has_value());
}

// A report is accepted by its sender when it is read but applied later on the message thread. If
// the target changes in between, the waiting report comes from the wrong renderer and has to be
// dropped.
TEST_F (LinkTest, ReportsReadBeforeTheAddressChangesAreNeverApplied)
{
    auto& plugin = addPlugin();
    quiesce();

    ASSERT_TRUE (peer.send ("/cm/plugin/obj/render/width/1", { { 'f', 0.3f } }));
    // Waits without letting messages run, so that the report is read but still unapplied when the
    // address changes. A wait that ran the message loop could apply it too early and the test
    // would miss its case.
    ASSERT_TRUE (waitWithMessagesHeldUp ([] { return controller().renderer().hasReportsWaiting(); }));

    controller().setRendererAddress (ChangeSource::editor, "127.0.0.2");
    // Gives a report that was wrongly kept the time to be applied; without this the checks below
    // would pass whether it was dropped or not.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (200);

    EXPECT_FLOAT_EQ (plugin.getParameterValue (P::width), 1.0f) << "127.0.0.1 is no longer the renderer";
    EXPECT_FALSE (controller().isLinkAlive()) << "127.0.0.2 never answered";
}
