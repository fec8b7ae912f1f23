/*
 * Stores reports in a table and checks what it hands over: the latest for each place, a place
 * being a kind of report with its object and layer, and each of them once. The parameterised test
 * turns rows of sent messages into reports, stores them in order and compares the take with the
 * strings expected. Taking empties the table, so a second take must give nothing. Another test
 * repeats storing and taking while allocations are counted.
 */
#include "AllocationCounter.h"

#include "link/LatestReportTable.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace cmachine;
using namespace cmachine::testing;

namespace
{
struct Sent
{
    const char* address;
    int argumentCount;
    float value;
};

/** The report as the renderer sends it: each argument of the type its route reads. */
IncomingReport reportOf (const Sent& sent)
{
    IncomingReport report (sent.address, sent.argumentCount);

    for (int index = 0; index < sent.argumentCount; ++index)
    {
        // The route is known from the address given to the constructor, so it can be asked before
        // any argument is set.
        if (report.getRoute().argumentIsInt)
            report.setInt (index, static_cast<std::int32_t> (sent.value));
        else
            report.setFloat (index, sent.value);
    }

    return report;
}

int valueOf (const IncomingReport& report)
{
    // Looks at the first argument alone, which is enough because reportOf() gives all arguments
    // the same value. The cast drops fractions, so the cases use whole numbers.
    return report.getRoute().argumentIsInt ? report.intAt (0) : static_cast<int> (report.floatAt (0));
}

/** What the table hands over, each report as "address-kind object layer value". */
std::vector<std::string> takeAll (LatestReportTable& table)
{
    std::vector<std::string> handed;

    table.takeAll ([&] (const IncomingReport& report) {
        const auto& route = report.getRoute();
        handed.push_back (std::to_string (route.code) + " " + std::to_string (route.objectNumber) + " "
                          + std::to_string (route.layerNumber) + " " + std::to_string (valueOf (report)));
    });

    return handed;
}

struct TableCase
{
    // clang-format off
    const char* name;
    // The order of storing decides which report is the latest, but not the order of the hand-over.
    std::vector<Sent> sent;
    // Routes without a layer show -1. Both master routes show code 0 and object 0, so only their
    // values tell them apart.
    std::vector<std::string> handed;    ///< code, object, layer, value
    // clang-format on
};

// GoogleTest finds this function through the namespace of the type and prints the name for a
// failed case instead of the struct's bytes.
void PrintTo (const TableCase& c, std::ostream* os) { *os << c.name; }

// In the last case object 500, layer 13 and object 130 share one place, so the values 1 and 2 are
// displaced and 3 remains, handed over after object 3. Object 129 still has a place of its own.
const TableCase tableCases[] {
    // clang-format off
    { "theLatestOfAKindWins",
      { { "/cm/plugin/obj/render/width/2", 1, 1 }, { "/cm/plugin/obj/render/width/2", 1, 2 }, { "/cm/plugin/obj/render/width/2", 1, 3 } },
      { "12 2 -1 3" } },
    { "kindsObjectsAndLayersWaitApart",
      { { "/cm/plugin/layer/3/obj/level/2", 1, 1 }, { "/cm/plugin/layer/4/obj/level/2", 1, 2 }, { "/cm/plugin/layer/3/obj/on/2", 1, 3 },
        { "/cm/plugin/obj/render/width/2", 1, 4 }, { "/cm/plugin/obj/render/width/1", 1, 5 } },
      { "12 1 -1 5", "12 2 -1 4", "11 2 3 1", "16 2 3 3", "11 2 4 2" } },
    { "objectsInAscendingOrderAndMastersLast",
      { { "/cm/plugin/master/level", 1, -6 }, { "/cm/plugin/obj/pos/xyz/5", 3, 1 }, { "/cm/plugin/master/on", 1, 1 },
        { "/cm/plugin/obj/pair/on/4", 1, 1 } },
      { "18 4 -1 1", "9 5 -1 1", "0 0 -1 1", "0 0 -1 -6" } },
    { "aReportThatCarriesNothingDisplacesNothing",
      { { "/cm/plugin/obj/pos/xyz/1", 3, 1 }, { "/cm/plugin/obj/pos/xyz/1", 2, 2 }, { "/cm/plugin/obj/render/width/1", 1, 7 },
        { "/cm/plugin/obj/render/width/1", 0, 0 }, { "/cm/plugin/obj/volume/1", 1, 9 }, { "/cm/plugin/master/level", 0, 0 } },
      { "9 1 -1 1", "12 1 -1 7" } },
    { "theHighestObjectsPartnerHasItsOwnPlace",
      { { "/cm/plugin/obj/pos/xyz/129", 3, 1 }, { "/cm/plugin/obj/pos/xyz/128", 3, 2 } },
      { "9 128 -1 2", "9 129 -1 1" } },
    { "reportsForNoInstanceShareOnePlace",
      { { "/cm/plugin/obj/render/width/500", 1, 1 }, { "/cm/plugin/layer/13/obj/level/2", 1, 2 },
        { "/cm/plugin/obj/render/width/130", 1, 3 }, { "/cm/plugin/obj/render/width/3", 1, 4 } },
      { "12 3 -1 4", "12 130 -1 3" } },
    // clang-format on
};

class LatestReports : public ::testing::TestWithParam<TableCase>
{};
} // namespace

TEST_P (LatestReports, HandsOverTheLatestOfEachPlaceOnce)
{
    LatestReportTable table;

    for (const auto& sent : GetParam().sent)
        table.store (reportOf (sent));

    EXPECT_EQ (takeAll (table), GetParam().handed);
    EXPECT_TRUE (table.isEmpty());
    EXPECT_TRUE (takeAll (table).empty()) << "each report is handed over once";
}

// The case names become part of the test names, so they must be unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P (Link, LatestReports, ::testing::ValuesIn (tableCases),
                          [] (const auto& testCase) { return std::string (testCase.param.name); });

TEST (LatestReportTable, StoringAndTakingAllocateNothing)
{
    LatestReportTable table;
    const auto position = reportOf ({ "/cm/plugin/obj/pos/xyz/7", 3, 1 });
    const auto layer = reportOf ({ "/cm/plugin/layer/12/obj/on/128", 1, 1 });
    const auto elsewhere = reportOf ({ "/cm/plugin/obj/space/9999", 1, 1 });
    std::size_t handed = 0;

    // The table and the reports are built before the counter, so that only storing and taking fall
    // under the count.
    const AllocationCounter allocations;

    for (int round = 0; round < 1000; ++round)
    {
        table.store (position);
        table.store (layer);
        table.store (elsewhere);
        table.takeAll ([&handed] (const IncomingReport&) { ++handed; });
    }

    EXPECT_EQ (allocations.getCount(), 0u);
    // Three reports with different places in each of 1000 rounds; none displaces another, and
    // object 9999 is handed over too.
    EXPECT_EQ (handed, 3000u);
}
