/*
 * Checks how a table of incoming reports merges them per object until they are taken. Short Sent
 * descriptions become reports through reportOf, go in with store and come out through takeAll,
 * where describe turns each entry into a line of text to compare. Further tests apply an entry to
 * an existing position and count heap allocations over many rounds. Taking empties the table, so
 * reports have to be stored before each take.
 */
#include "AllocationCounter.h"

#include "link/AdmReportTable.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace cmachine;
using namespace cmachine::testing;

namespace
{
using Kind = AdmAddressSpace::Kind;
using Form = AdmReportTable::Entry::Form;

struct Sent
{
    std::vector<int> objects; ///< several: the object number was a pattern
    Kind kind;
    std::vector<float> values; ///< none: a query
};

AdmAddressSpace::Report reportOf (const Sent& sent)
{
    AdmAddressSpace::Report report;

    for (const auto object : sent.objects)
        report.objects.set (static_cast<std::size_t> (object));

    report.kind = sent.kind;
    report.isQuery = sent.values.empty();

    for (std::size_t index = 0; index < sent.values.size(); ++index)
        report.values[index] = sent.values[index];

    return report;
}

std::string number (float value)
{
    return juce::String (value, 2).toStdString();
}

/** One entry in a line: "object: form axes (a b c) gain= mute= w= asked=". */
std::string describe (int objectNumber, const AdmReportTable::Entry& entry)
{
    std::string text = std::to_string (objectNumber) + ":";

    if (entry.form != Form::none)
    {
        text += entry.form == Form::cartesian ? " cartesian" : " spherical";

        // Bits 0, 1 and 2 of axes mark the coordinates that arrived, in the order of the form.
        // With x and z sent, axes is 5 and the text is "0.10 - 0.30"; the dash keeps an unsent
        // coordinate from passing as a zero.
        for (int axis = 0; axis < 3; ++axis)
            text += (entry.axes & (1 << axis)) != 0 ? " " + number (entry.position[static_cast<std::size_t> (axis)]) : " -";
    }

    if (entry.hasGain)
        text += " gain=" + number (entry.gain);
    if (entry.hasMute)
        text += std::string (" mute=") + (entry.mute ? "1" : "0");
    if (entry.hasWidth)
        text += " w=" + number (entry.width);
    // One bit per kind asked for, so asking twice changes nothing: two queries for xyz and one for
    // name give 4097, which is 4096 + 1.
    if (entry.queries != 0)
        text += " asked=" + std::to_string (entry.queries);
    return text;
}

std::vector<std::string> takeAll (AdmReportTable& table)
{
    std::vector<std::string> handed;
    table.takeAll ([&] (int objectNumber, const AdmReportTable::Entry& entry) { handed.push_back (describe (objectNumber, entry)); });
    return handed;
}

struct TableCase
{
    const char* name;
    std::vector<Sent> sent;
    std::vector<std::string> handed;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// TableCase; without it a case would be printed as raw bytes.
void PrintTo (const TableCase& c, std::ostream* os) { *os << c.name; }

// The expected lines follow the object numbers, not the order of the reports. Object 129 is kept
// while 130 and 200 leave no entry, even when their report also names lower objects. A coordinate
// in the other form drops the waiting ones without converting them: xyz followed by azimuth 30
// leaves "30.00 - -".
const TableCase tableCases[] {
    // clang-format off
    { "singleCoordinatesCompleteAPosition",
      { { { 2 }, Kind::x, { 0.1f } }, { { 2 }, Kind::z, { 0.3f } } },
      { "2: cartesian 0.10 - 0.30" } },
    { "theLatestOfEachValueWins",
      { { { 2 }, Kind::xyz, { 0.1f, 0.2f, 0.3f } }, { { 2 }, Kind::x, { 0.9f } }, { { 2 }, Kind::gain, { 0.5f } }, { { 2 }, Kind::gain, { 0.25f } },
        { { 2 }, Kind::mute, { 1.0f } }, { { 2 }, Kind::mute, { 0.0f } }, { { 2 }, Kind::width, { 0.75f } } },
      { "2: cartesian 0.90 0.20 0.30 gain=0.25 mute=0 w=0.75" } },
    { "aPositionInTheOtherFormReplacesTheWaitingOne",
      { { { 4 }, Kind::xyz, { 0.1f, 0.2f, 0.3f } }, { { 4 }, Kind::azimuth, { 30.0f } }, { { 5 }, Kind::aed, { 10.0f, 20.0f, 0.5f } },
        { { 5 }, Kind::y, { -0.5f } } },
      { "4: spherical 30.00 - -", "5: cartesian - -0.50 -" } },
    { "queriesCollectWithoutTouchingValues",
      { { { 6 }, Kind::xyz, {} }, { { 6 }, Kind::width, { 0.5f } }, { { 6 }, Kind::name, {} }, { { 6 }, Kind::xyz, {} } },
      { "6: w=0.50 asked=4097" } },
    { "objectsInAscendingOrderTheHighestPartnerIncluded",
      { { { 9 }, Kind::width, { 0.1f } }, { { 129 }, Kind::x, { 0.2f } }, { { 2 }, Kind::width, { 0.3f } }, { { 130 }, Kind::width, { 0.4f } },
        { { 200 }, Kind::width, { 0.5f } } },
      { "2: w=0.30", "9: w=0.10", "129: cartesian 0.20 - -" } },
    { "xyMovesTwoCoordinates",
      { { { 3 }, Kind::z, { 0.5f } }, { { 3 }, Kind::xy, { 0.1f, -0.2f } } },
      { "3: cartesian 0.10 -0.20 0.50" } },
    { "aReportForSeveralObjectsReachesEachOfThem",
      { { { 3, 5, 7, 130, 200 }, Kind::gain, { 0.5f } }, { { 5, 7 }, Kind::mute, {} } },
      { "3: gain=0.50", "5: gain=0.50 asked=1024", "7: gain=0.50 asked=1024" } },
    // clang-format on
};

class AdmReports : public ::testing::TestWithParam<TableCase>
{};
} // namespace

TEST_P (AdmReports, HandsOverTheMergedLatestOfEachObjectOnce)
{
    AdmReportTable table;

    for (const auto& sent : GetParam().sent)
        table.store (reportOf (sent));

    EXPECT_EQ (takeAll (table), GetParam().handed);
    EXPECT_TRUE (table.isEmpty());
    EXPECT_TRUE (takeAll (table).empty()) << "each entry is handed over once";
}

// The case name becomes part of the test name, so it has to be unique and free of spaces and
// punctuation.
INSTANTIATE_TEST_SUITE_P (Link, AdmReports, ::testing::ValuesIn (tableCases),
                          [] (const auto& testCase) { return std::string (testCase.param.name); });

// Coordinates an entry lacks come from the position it is applied to, read in the entry's own
// form. With distance 0.5 alone, the left edge (0, 0.5, 0.5) keeps azimuth 90 and elevation 0,
// reaches x = -0.5 and lands at 0.25 in our range.
TEST (AdmReportTable, APartialPositionMovesOnlyTheCoordinatesItHolds)
{
    struct Case
    {
        const char* what;
        std::vector<Sent> sent;
        // Both are in our 0 to 1 range, while reported coordinates run from -1 to 1: y = -1 ends
        // at 0.0 and z = 0 at 0.5.
        AdmMapping::Position from, to;
    };

    const Case cases[] {
        // clang-format off
        { "x alone",             { { { 1 }, Kind::x, { 1.0f } } },                  { 0.2f, 0.3f, 0.4f },  { 1.0f, 0.3f, 0.4f } },
        { "y and z",             { { { 1 }, Kind::y, { -1.0f } }, { { 1 }, Kind::z, { 0.0f } } }, { 0.2f, 0.3f, 0.4f }, { 0.2f, 0.0f, 0.5f } },
        { "whole xyz",           { { { 1 }, Kind::xyz, { 0.0f, 0.5f, -0.5f } } },   { 0.9f, 0.9f, 0.9f },  { 0.5f, 0.75f, 0.25f } },
        // From the right edge, a quarter turn to the left keeps distance and elevation: the front edge.
        { "azimuth alone",       { { { 1 }, Kind::azimuth, { 0.0f } } },            { 1.0f, 0.5f, 0.5f },  { 0.5f, 1.0f, 0.5f } },
        { "distance alone",      { { { 1 }, Kind::distance, { 0.5f } } },           { 0.0f, 0.5f, 0.5f },  { 0.25f, 0.5f, 0.5f } },
        { "elevation alone",     { { { 1 }, Kind::elevation, { 90.0f } } },         { 0.5f, 1.0f, 0.5f },  { 0.5f, 0.5f, 1.0f } },
        { "x and y",             { { { 1 }, Kind::xy, { 1.0f, -1.0f } } },      { 0.2f, 0.3f, 0.4f },  { 1.0f, 0.0f, 0.4f } },
        { "whole aed",           { { { 1 }, Kind::aed, { 90.0f, 0.0f, 1.0f } } },   { 0.5f, 0.5f, 0.5f },  { 0.0f, 0.5f, 0.5f } },
        // clang-format on
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        AdmReportTable table;

        for (const auto& sent : c.sent)
            table.store (reportOf (sent));

        table.takeAll ([&] (int, const AdmReportTable::Entry& entry) {
            const auto moved = entry.applyTo (c.from);
            EXPECT_NEAR (moved.x, c.to.x, 1.0e-5f);
            EXPECT_NEAR (moved.y, c.to.y, 1.0e-5f);
            EXPECT_NEAR (moved.z, c.to.z, 1.0e-5f);
        });
    }
}

TEST (AdmReportTable, StoringAndTakingAllocateNothing)
{
    AdmReportTable table;
    // The reports are built ahead of the counter, since the vectors in Sent take heap memory of
    // their own.
    const auto position = reportOf ({ { 7 }, Kind::aed, { 10.0f, 20.0f, 0.5f } });
    const auto query = reportOf ({ { 128 }, Kind::gain, {} });
    const auto everyObject = reportOf ({ { 1, 2, 3, 64, 128, 129 }, Kind::width, { 0.5f } });
    std::size_t handed = 0;

    const AllocationCounter allocations;

    for (int round = 0; round < 1000; ++round)
    {
        table.store (position);
        table.store (query);
        table.store (everyObject);
        table.takeAll ([&handed] (int, const AdmReportTable::Entry&) { ++handed; });
    }

    EXPECT_EQ (allocations.getCount(), 0u);
    // Each round hands over seven entries: the six of everyObject, where 128 also holds the query,
    // and object 7. A thousand rounds make 7000.
    EXPECT_EQ (handed, 7000u);
}
