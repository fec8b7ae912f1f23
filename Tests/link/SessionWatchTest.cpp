/*
 * Checks what the controller tells editors about the running instances: a snapshot with one entry
 * per instance, a revision that changes when something shown changes, and the time since the
 * renderer last reported an object. The tests change instances through their setters or feed in
 * renderer reports, then read the result through SessionView. Snapshots are read directly after a
 * change, while a revision is compared only after all posts are delivered and the controller has
 * ticked.
 */
#include "LinkTestFixture.h"
#include "OscMessageReport.h"
#include "TrackNames.h"

#include "link/IncomingReport.h"

#include <juce_osc/juce_osc.h>

#include <functional>

using namespace cmachine;
using namespace cmachine::testing;

namespace
{
namespace P = ParameterIndex;

class SessionWatchTest : public LinkTest
{
protected:
    // Returning the controller as a SessionView keeps the tests to what that interface offers.
    static SessionView& session() { return controller(); }

    /** The renderer reports a value of an object, as its inbox hands it over. */
    static void report (const juce::String& path, std::initializer_list<float> values)
    {
        // The last part of the path is the object number, so ".../xyz/12" addresses object 12,
        // whichever instance holds it.
        juce::OSCMessage message (path);

        for (auto value : values)
            message.addFloat32 (value);

        controller().renderer().applyReport (reportOf (message));
    }

    /** What the controller sees of the instances after everything posted so far. */
    std::uint64_t revisionAfterTick()
    {
        // Posts must have arrived before the tick. One that came later would be counted in the
        // next case, and two cases would fail for one cause. EXPECT is used because ASSERT cannot
        // stand in a function that returns a value.
        for (auto& plugin : plugins)
            EXPECT_TRUE (allPostsDelivered (*plugin));

        tick();
        return session().getSessionRevision();
    }
};
} // namespace

TEST_F (SessionWatchTest, TheSnapshotHoldsWhatTheEditorsShowOfEveryInstance)
{
    auto& first = addPlugin();
    // The fixture holds its instances by pointer, so the reference to the first stays valid when
    // the second is added.
    auto& second = addPlugin();
    first.updateTrackProperties (trackNamed ("Vocals"));
    second.setParameterValue (ChangeSource::host, P::x, 0.25f);
    second.setParameterValue (ChangeSource::host, P::y2, 0.75f);
    second.setParameterValue (ChangeSource::host, P::pairOn, 1.0f);
    second.setParameterValue (ChangeSource::host, P::layerNumber, 4.0f);
    second.setOscEnabled (ChangeSource::editor, 0);

    // No tick comes between the changes and this read, so the snapshot has to show them without
    // one.
    const auto snapshot = session().readSession();
    // The indexing below needs both entries, so the test stops here if one is missing.
    ASSERT_EQ (snapshot.entries.size(), 2u);
    const auto& one = snapshot.entries[0];
    const auto& two = snapshot.entries[1];

    EXPECT_EQ (one.instance, &first);
    // The test sets no numbers: new instances get 1 and 2 in the order they were added.
    EXPECT_EQ (one.objectNumber, 1);
    EXPECT_EQ (one.trackName, "Vocals");
    EXPECT_TRUE (one.oscOn);
    EXPECT_FALSE (one.pairOn);

    EXPECT_EQ (two.instance, &second);
    EXPECT_EQ (two.objectNumber, 2);
    EXPECT_TRUE (two.trackName.isEmpty());
    EXPECT_FLOAT_EQ (two.position.x, 0.25f);
    EXPECT_FLOAT_EQ (two.partner.y, 0.75f);
    EXPECT_TRUE (two.pairOn);
    EXPECT_FALSE (two.oscOn);
    // The parameter was written as the float 4.0 and is shown as a whole number.
    EXPECT_EQ (two.layerNumber, 4);
    EXPECT_EQ (two.millisecondsSinceReport, SessionEntry::noReport);
}

TEST_F (SessionWatchTest, TheRevisionCountsWhatEditorsShowAndNothingElse)
{
    auto& plugin = addPlugin();
    addPlugin();
    revisionAfterTick();

    struct Case
    {
        const char* what;
        std::function<void()> change;
        // Says only whether the revision must differ afterwards, not by how much.
        bool counted;
    };

    // The cases run in order on the same instances and build on each other. The repeated name
    // needs "Drums" from the case before it. The reports for 12 and 13 need the renumbering to 12
    // and the pair switched on, which makes 13 the partner. The last case removes the instance
    // that the one before it added, so the plugin reference stays valid.
    const Case cases[] {
        // clang-format off
        { "nothing",                          [] {},                                                                    false },
        { "the host moves an object",         [&] { plugin.setParameterValue (ChangeSource::host, P::x, 0.1f); },     true },
        { "the editor moves the partner",     [&] { plugin.setParameterValue (ChangeSource::editor, P::z2, 0.9f); },  true },
        { "the host switches the pair",       [&] { plugin.setParameterValue (ChangeSource::host, P::pairOn, 1.0f); }, true },
        { "the host automates the layer",     [&] { plugin.setParameterValue (ChangeSource::host, P::layerNumber, 6.0f); }, true },
        { "the host automates the number",    [&] { plugin.setParameterValue (ChangeSource::host, P::objectNumber, 9.0f); }, true },
        { "a restore renumbers it",           [&] { plugin.setObjectNumber (ChangeSource::host, 12); },                true },
        { "the host names the track",         [&] { plugin.updateTrackProperties (trackNamed ("Drums")); },           true },
        { "the host repeats the name",        [&] { plugin.updateTrackProperties (trackNamed ("Drums")); },           false },
        { "the host changes the reverb",      [&] { plugin.setParameterValue (ChangeSource::host, P::reverbLevel, -20.0f); }, false },
        { "the renderer moves the object",    [&] { report ("/cm/plugin/obj/pos/xyz/12", { 0.3f, 0.4f, 0.5f }); },    true },
        { "the renderer moves a partner",     [&] { report ("/cm/plugin/obj/pos/xyz/13", { 0.6f, 0.4f, 0.5f }); },    true },
        { "the renderer reports a width",     [&] { report ("/cm/plugin/obj/render/width/12", { 1.5f }); },            false },
        { "the renderer reports no instance", [&] { report ("/cm/plugin/obj/pos/xyz/77", { 0.3f, 0.4f, 0.5f }); },    false },
        { "the editor switches osc off",      [&] { plugin.setOscEnabled (ChangeSource::editor, 0); },                true },
        { "an instance joins",                [&] { addPlugin(); },                                                    true },
        { "an instance leaves",               [&] { plugins.pop_back(); },                                             true },
        // clang-format on
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Delivers and ticks whatever is still waiting, so that only the change of this case can
        // alter the revision.
        const auto before = revisionAfterTick();
        c.change();
        EXPECT_EQ (revisionAfterTick() != before, c.counted);
    }
}

TEST_F (SessionWatchTest, AReportDatesItsObjectUntilTheLinkTurnsToAnotherRenderer)
{
    auto& reported = addPlugin();
    auto& silent = addPlugin();
    reported.setObjectNumber (ChangeSource::editor, 7);
    silent.setObjectNumber (ChangeSource::editor, 8);

    // A width leaves the revision alone, as the cases above show, but it still counts as a sign of
    // the object and dates it.
    report ("/cm/plugin/obj/render/width/7", { 1.2f });
    // Numbers that no instance can have are not kept, and nothing breaks.
    report ("/cm/plugin/obj/render/width/100000", { 1.2f });
    report ("/cm/plugin/obj/render/width/-3", { 1.2f });

    auto entries = session().readSession().entries;
    ASSERT_EQ (entries.size(), 2u);
    // Zero is allowed because the report and the read can fall in the same millisecond.
    EXPECT_GE (entries[0].millisecondsSinceReport, 0);
    EXPECT_TRUE (entries[0].wasReportedWithin (RendererLink::aliveLimitMs));
    EXPECT_EQ (entries[1].millisecondsSinceReport, SessionEntry::noReport);
    EXPECT_FALSE (entries[1].wasReportedWithin (RendererLink::aliveLimitMs));

    // The report is of the object, not of the instance that had the number.
    silent.setObjectNumber (ChangeSource::editor, 7);
    // No new report was sent: the second instance shows the earlier one as soon as it takes number
    // 7.
    entries = session().readSession().entries;
    EXPECT_TRUE (entries[1].wasReportedWithin (RendererLink::aliveLimitMs));

    controller().setRendererAddress (ChangeSource::editor, "127.0.0.9");
    entries = session().readSession().entries;
    EXPECT_EQ (entries[0].millisecondsSinceReport, SessionEntry::noReport) << "the former renderer's reports do not count";
}

TEST (SessionEntry, IsReportedWithinALimitOnlyWhenReportedAtAll)
{
    SessionEntry entry;
    EXPECT_FALSE (entry.wasReportedWithin (5000));
    // The limit itself is excluded: 4999 ms is within 5000, while 5000 ms is not.
    entry.millisecondsSinceReport = 4999;
    EXPECT_TRUE (entry.wasReportedWithin (5000));
    entry.millisecondsSinceReport = 5000;
    EXPECT_FALSE (entry.wasReportedWithin (5000));
}
