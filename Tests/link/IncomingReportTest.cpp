/*
 * Checks when a report counts as carrying a value. Each row of a table gives an address and typed
 * arguments, a helper builds a report from them, and the test compares carriesValue() with what
 * the row expects. What is needed depends on the address, so rows with the same address differ in
 * the type, number or finiteness of their arguments.
 */
#include "link/IncomingReport.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

using namespace cmachine;

namespace
{
/** One argument as the reader keeps it: an int, a float, or neither (a string, a blob). */
struct Argument
{
    char type;
    // Held as a float for either type and cast when the type is 'i', so 3.0f becomes the int 3.
    // For any other type it is not read.
    float value;
};

struct CarriesCase
{
    const char* what;
    const char* address;
    std::vector<Argument> arguments;
    bool carries;
};

// Each argument goes in under its own index, and the count given to the constructor includes those
// that are neither int nor float.
IncomingReport reportOf (const CarriesCase& c)
{
    IncomingReport report (c.address, static_cast<int> (c.arguments.size()));

    for (int index = 0; index < static_cast<int> (c.arguments.size()); ++index)
    {
        const auto& argument = c.arguments[static_cast<std::size_t> (index)];

        // Any other letter sets nothing, yet its index still counts: three 'f' and an 's' make a
        // report of four arguments whose index 3 is never set.
        if (argument.type == 'f')
            report.setFloat (index, argument.value);
        else if (argument.type == 'i')
            report.setInt (index, static_cast<std::int32_t> (argument.value));
    }

    return report;
}

constexpr auto infinity = std::numeric_limits<float>::infinity();
constexpr auto notANumber = std::numeric_limits<float>::quiet_NaN();
} // namespace

TEST (IncomingReport, CarriesAValueOnlyOfTheRoutesTypeAndFinite)
{
    // The position rows show that the needed arguments stand or fall together: two floats are too
    // few, and one int or one infinite float among three refuses the whole report. What follows
    // the needed three does not matter, even a string.
    const CarriesCase cases[] {
        // clang-format off
        { "master level, float",          "/cm/plugin/master/level",   { { 'f', -10.0f } },                               true },
        { "master level, string",         "/cm/plugin/master/level",   { { 's', 0.0f } },                                 false },
        { "master level, int",            "/cm/plugin/master/level",   { { 'i', 3.0f } },                                 false },
        { "master level, infinite",       "/cm/plugin/master/level",   { { 'f', infinity } },                             false },
        { "master level, not a number",   "/cm/plugin/master/level",   { { 'f', notANumber } },                                  false },
        { "master on, int",               "/cm/plugin/master/on",      { { 'i', 1.0f } },                                 true },
        { "master on, float",             "/cm/plugin/master/on",      { { 'f', 1.0f } },                                 false },
        { "width, float",                 "/cm/plugin/obj/render/width/2", { { 'f', 0.5f } },                             true },
        { "width, int",                   "/cm/plugin/obj/render/width/2", { { 'i', 1.0f } },                             false },
        { "position, three floats",       "/cm/plugin/obj/pos/xyz/2",  { { 'f', 0.1f }, { 'f', 0.2f }, { 'f', 0.3f } },  true },
        { "position, three ints",         "/cm/plugin/obj/pos/xyz/2",  { { 'i', 0.0f }, { 'i', 0.0f }, { 'i', 0.0f } },  false },
        { "position, an int among them",  "/cm/plugin/obj/pos/xyz/2",  { { 'f', 0.1f }, { 'f', 0.2f }, { 'i', 0.0f } },  false },
        { "position, an infinite one",    "/cm/plugin/obj/pos/xyz/2",  { { 'f', 0.1f }, { 'f', -infinity }, { 'f', 0.3f } }, false },
        { "position, two floats",         "/cm/plugin/obj/pos/xyz/2",  { { 'f', 0.1f }, { 'f', 0.2f } },                 false },
        { "position, a fourth argument",  "/cm/plugin/obj/pos/xyz/2",  { { 'f', 0.1f }, { 'f', 0.2f }, { 'f', 0.3f }, { 's', 0.0f } }, true },
        { "space, int",                   "/cm/plugin/obj/space/2",    { { 'i', 2.0f } },                                 true },
        { "space, string",                "/cm/plugin/obj/space/2",    { { 's', 0.0f } },                                 false },
        { "no arguments",                 "/cm/plugin/obj/space/2",    {},                                                false },
        { "unknown address",              "/cm/plugin/obj/volume/2",   { { 'f', 0.5f } },                                 false },
        // clang-format on
    };

    // EXPECT does not end the test, so a failing row is reported under its name and the remaining
    // rows still run.
    for (const auto& c : cases)
        EXPECT_EQ (reportOf (c).carriesValue(), c.carries) << c.what;
}
