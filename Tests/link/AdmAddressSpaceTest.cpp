/*
 * Runs a table of OSC messages through AdmAddressSpace::read and compares what comes back with
 * what each row expects. A row names an address and its arguments, which messageOf turns into the
 * message a datagram reader would hand over. The one parameterised test below then compares the
 * verdict and, where the row gives an expectation, the reported objects, kind, flags and values.
 * Cases share nothing that changes: each one gets its own report and budget, so they can run alone
 * or in any order. To cover a new message, add a row; the test body needs no change.
 */
#include "link/AdmAddressSpace.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <vector>

using namespace cmachine;

namespace
{
using Kind = AdmAddressSpace::Kind;
using Verdict = AdmAddressSpace::Verdict;
using Type = OscDatagramReader::Argument::Type;

// Not finite, so no clamping can bring it into a range: the rows that send it expect the whole
// message to be dropped, even where the other arguments are good.
constexpr auto notANumber = std::numeric_limits<float>::quiet_NaN();
// Expected to be dropped too, unlike a finite value that is merely too large, which is clamped to
// the end of its range.
constexpr auto infinity = std::numeric_limits<float>::infinity();

// An argument as a row writes it: its OSC type and one number, without the separate field per type
// that the reader's own argument has.
struct Argument
{
    Type type;
    // A double holds every float and every 32-bit integer exactly, so rows of either type lose
    // nothing here.
    double value;
};

// The one-letter helpers keep the table's rows short and pick the OSC type, so that the same
// number can be sent in several types: f (1.0f), i (1) and d (1.0) all appear as a mute.
Argument f (float value) { return { Type::float32, static_cast<double> (value) }; }
Argument i (int value) { return { Type::int32, static_cast<double> (value) }; }
Argument d (double value) { return { Type::float64, value }; }
// Carries no text, as only the type matters to these cases. The 0.0 is within the range of width,
// so a string sent there must be refused for its type and not for its value.
Argument s() { return { Type::string, 0.0 }; }
// Stands for an argument that is neither a number nor a string. Its 0.0 would be a good mute
// value, so again only the type can be the reason to drop it.
Argument blob() { return { Type::other, 0.0 }; }

// What the report must hold after a message is taken. Rows with another verdict leave it out, and
// the report is then not looked at.
struct Expected
{
    // The object numbers themselves, counted from 1. Empty when the address is well formed but
    // matches none of the objects 1 to 129, as with object 4000 or the pattern 0*: such a message
    // is still taken.
    std::vector<int> objects;
    Kind kind;
    // True in the rows without arguments: an address sent alone asks for the value instead of
    // setting it.
    bool isQuery;
    // One flag for the whole message: xyz with 3.0, -1.5 and 0.25 sets it, although 0.25 passes
    // unchanged. A value exactly on a limit, such as an azimuth of 180, does not set it.
    bool clamped;
    // The values after clamping, in the order of the arguments and as floats whatever type was
    // sent, so a mute sent as the integer 1 is expected as 1.0. Empty for a query.
    std::vector<float> values;
};

// One row of the table: a message, the verdict on it and, for a taken one, the report. The fields
// are filled by position, so their order here is the order in each row.
struct ReadCase
{
    // Becomes the last part of the test's name, so it must be unique in the table and made of
    // letters and digits, without spaces or hyphens.
    const char* name;
    const char* address;
    // Empty makes the message a query, which is not an error even for a kind that takes three
    // values.
    std::vector<Argument> arguments;
    Verdict verdict;
    // The default lets a row end after its verdict. A taken row that left it out would have its
    // verdict tested and nothing else.
    std::optional<Expected> expected = std::nullopt; ///< what a taken message reports
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ReadCase. Without it a failure would print the row as raw bytes instead of its name.
void PrintTo (const ReadCase& c, std::ostream* os) { *os << c.name; }

// Builds the message in memory, with no datagram to parse, so a failure here points at the reading
// of addresses and arguments and not at the decoding of packets.
OscDatagramReader::Message messageOf (const ReadCase& c)
{
    OscDatagramReader::Message message;
    message.address = c.address;
    // The count of all the row's arguments, even if there were more than the message has room for,
    // so that a message that is too long can be told by its count.
    message.argumentCount = static_cast<int> (c.arguments.size());

    // Stops at whichever ends first, the row's arguments or the message's fixed room, so a long
    // row cannot write past the end.
    for (std::size_t index = 0; index < c.arguments.size() && index < message.arguments.size(); ++index)
    {
        auto& argument = message.arguments[index];
        // The type is what tells which of the number fields below counts, since all of them are
        // filled for every argument. For f (0.5f) the integer field holds 0, so reading the wrong
        // field shows up as a wrong value.
        argument.type = c.arguments[index].type;
        argument.floatValue = static_cast<float> (c.arguments[index].value);
        argument.intValue = static_cast<std::int32_t> (c.arguments[index].value);
        argument.doubleValue = c.arguments[index].value;
    }

    return message;
}

// Must stay above the table: objects at namespace scope in one file are initialised in the order
// of their definitions, and the row for a gain of 4.0 copies this value as its expected result.
const auto highestGain = AdmAddressSpace::highestGain();
// Short names for the verdicts, to keep the rows on one line each.
const auto taken = Verdict::taken;
const auto notUsed = Verdict::notUsedHere;
const auto dropped = Verdict::dropped;

// Both ends are included: range (1, 9) gives the nine numbers that the pattern ? matches, and
// range (1, 129) every object that * matches.
std::vector<int> range (int first, int last)
{
    std::vector<int> numbers;

    for (auto number = first; number <= last; ++number)
        numbers.push_back (number);

    return numbers;
}

// Each row differs from a good message in as little as possible, so that a failure names its
// cause. Some neighbours mark a boundary: the plain number 0 is dropped, while the pattern 0* is
// taken for no object; 12* gives 12 as well as 120 to 129, since a star also matches nothing;
// {2,12,128,500} loses only 500. For addresses that are not used here the arguments still count:
// dref with 0.5 is notUsed, but with a string or a NaN it is dropped.
const ReadCase readCases[] {
    // clang-format off
    // Values within their ranges, as floats.
    { "xyz",                   "/adm/obj/3/xyz",   { f (0.5f), f (-1.0f), f (1.0f) },    taken, Expected { { 3 }, Kind::xyz, false, false, { 0.5f, -1.0f, 1.0f } } },
    { "aed",                   "/adm/obj/3/aed",   { f (-180.0f), f (90.0f), f (0.0f) }, taken, Expected { { 3 }, Kind::aed, false, false, { -180.0f, 90.0f, 0.0f } } },
    { "xy",                    "/adm/obj/3/xy",    { f (0.25f), f (-0.5f) },             taken, Expected { { 3 }, Kind::xy, false, false, { 0.25f, -0.5f } } },
    { "x",                     "/adm/obj/3/x",     { f (-0.25f) },                       taken, Expected { { 3 }, Kind::x, false, false, { -0.25f } } },
    { "z",                     "/adm/obj/3/z",     { f (1.0f) },                         taken, Expected { { 3 }, Kind::z, false, false, { 1.0f } } },
    { "azim",                  "/adm/obj/3/azim",  { f (180.0f) },                       taken, Expected { { 3 }, Kind::azimuth, false, false, { 180.0f } } },
    { "elev",                  "/adm/obj/3/elev",  { f (-90.0f) },                       taken, Expected { { 3 }, Kind::elevation, false, false, { -90.0f } } },
    { "dist",                  "/adm/obj/3/dist",  { f (1.0f) },                         taken, Expected { { 3 }, Kind::distance, false, false, { 1.0f } } },
    { "gain",                  "/adm/obj/3/gain",  { f (0.5f) },                         taken, Expected { { 3 }, Kind::gain, false, false, { 0.5f } } },
    { "gainOfSilence",         "/adm/obj/3/gain",  { f (0.0f) },                         taken, Expected { { 3 }, Kind::gain, false, false, { 0.0f } } },
    { "mute",                  "/adm/obj/3/mute",  { i (1) },                            taken, Expected { { 3 }, Kind::mute, false, false, { 1.0f } } },
    { "w",                     "/adm/obj/3/w",     { f (0.75f) },                        taken, Expected { { 3 }, Kind::width, false, false, { 0.75f } } },
    { "theHighestPartner",     "/adm/obj/129/w",   { f (0.75f) },                        taken, Expected { { 129 }, Kind::width, false, false, { 0.75f } } },
    { "objectBeyondOursIsForNone", "/adm/obj/4000/w", { f (0.75f) },                     taken, Expected { {}, Kind::width, false, false, { 0.75f } } },

    // Numbers of any kind: most senders send every value as a float.
    { "gainAsAnInt",           "/adm/obj/3/gain",  { i (1) },                            taken, Expected { { 3 }, Kind::gain, false, false, { 1.0f } } },
    { "xyzOfIntsAndADouble",   "/adm/obj/3/xyz",   { i (0), d (-0.5), i (1) },           taken, Expected { { 3 }, Kind::xyz, false, false, { 0.0f, -0.5f, 1.0f } } },
    { "muteAsFloatOne",        "/adm/obj/3/mute",  { f (1.0f) },                         taken, Expected { { 3 }, Kind::mute, false, false, { 1.0f } } },
    { "muteAsFloatZero",       "/adm/obj/3/mute",  { f (0.0f) },                         taken, Expected { { 3 }, Kind::mute, false, false, { 0.0f } } },
    { "muteAsDouble",          "/adm/obj/3/mute",  { d (1.0) },                          taken, Expected { { 3 }, Kind::mute, false, false, { 1.0f } } },
    { "widthAsAnInt",          "/adm/obj/3/w",     { i (0) },                            taken, Expected { { 3 }, Kind::width, false, false, { 0.0f } } },

    // Values out of range are clamped into it, and counted.
    { "xBeyond1",              "/adm/obj/3/x",     { f (1.0001f) },                      taken, Expected { { 3 }, Kind::x, false, true, { 1.0f } } },
    { "xyzWithDistancesUpTo3", "/adm/obj/3/xyz",   { f (3.0f), f (-1.5f), f (0.25f) },   taken, Expected { { 3 }, Kind::xyz, false, true, { 1.0f, -1.0f, 0.25f } } },
    { "azimuthBeyond180",      "/adm/obj/3/azim",  { f (190.0f) },                       taken, Expected { { 3 }, Kind::azimuth, false, true, { 180.0f } } },
    { "aedOutOfEveryRange",    "/adm/obj/3/aed",   { f (-200.0f), f (91.0f), f (3.0f) }, taken, Expected { { 3 }, Kind::aed, false, true, { -180.0f, 90.0f, 1.0f } } },
    { "negativeDistance",      "/adm/obj/3/dist",  { f (-0.01f) },                       taken, Expected { { 3 }, Kind::distance, false, true, { 0.0f } } },
    { "negativeGain",          "/adm/obj/3/gain",  { f (-0.1f) },                        taken, Expected { { 3 }, Kind::gain, false, true, { 0.0f } } },
    { "gainBeyondPlus12DB",    "/adm/obj/3/gain",  { f (4.0f) },                         taken, Expected { { 3 }, Kind::gain, false, true, { highestGain } } },
    { "hugeDouble",            "/adm/obj/3/y",     { d (1.0e300) },                      taken, Expected { { 3 }, Kind::y, false, true, { 1.0f } } },
    { "mute2",                 "/adm/obj/3/mute",  { i (2) },                            taken, Expected { { 3 }, Kind::mute, false, true, { 1.0f } } },
    { "muteMinus1",            "/adm/obj/3/mute",  { i (-1) },                           taken, Expected { { 3 }, Kind::mute, false, true, { 0.0f } } },
    { "wBeyond1",              "/adm/obj/3/w",     { f (1.5f) },                         taken, Expected { { 3 }, Kind::width, false, true, { 1.0f } } },

    // Queries.
    { "queryXyz",              "/adm/obj/12/xyz",  {},                                   taken, Expected { { 12 }, Kind::xyz, true, false, {} } },
    { "queryName",             "/adm/obj/12/name", {},                                   taken, Expected { { 12 }, Kind::name, true, false, {} } },
    { "queryXy",               "/adm/obj/12/xy",   {},                                   taken, Expected { { 12 }, Kind::xy, true, false, {} } },

    // Patterns in the object number stand for every object they match.
    { "everyObject",           "/adm/obj/*/gain",  { f (1.0f) },                         taken, Expected { range (1, 129), Kind::gain, false, false, { 1.0f } } },
    { "everyObjectQueried",    "/adm/obj/*/xyz",   {},                                   taken, Expected { range (1, 129), Kind::xyz, true, false, {} } },
    { "anyOneDigit",           "/adm/obj/?/w",     { f (0.5f) },                         taken, Expected { range (1, 9), Kind::width, false, false, { 0.5f } } },
    { "aList",                 "/adm/obj/[135]/w", { f (0.5f) },                         taken, Expected { { 1, 3, 5 }, Kind::width, false, false, { 0.5f } } },
    { "aRangeAfterADigit",     "/adm/obj/1[0-2]/w", { f (0.5f) },                        taken, Expected { { 10, 11, 12 }, Kind::width, false, false, { 0.5f } } },
    { "aNegatedList",          "/adm/obj/[!2-9]/w", { f (0.5f) },                        taken, Expected { { 1 }, Kind::width, false, false, { 0.5f } } },
    { "alternatives",          "/adm/obj/{2,12,128,500}/w", { f (0.5f) },                taken, Expected { { 2, 12, 128 }, Kind::width, false, false, { 0.5f } } },
    { "starAfterADigit",       "/adm/obj/12*/w",   { f (0.5f) },                         taken, Expected { { 12, 120, 121, 122, 123, 124, 125, 126, 127, 128, 129 }, Kind::width, false, false, { 0.5f } } },
    { "matchingNothing",       "/adm/obj/0*/w",    { f (0.5f) },                         taken, Expected { {}, Kind::width, false, false, { 0.5f } } },
    { "aPatternWithAClampedValue", "/adm/obj/{1,2}/x", { f (-2.0f) },                    taken, Expected { { 1, 2 }, Kind::x, false, true, { -1.0f } } },

    // The standard's addresses that nothing here takes.
    { "dref",                  "/adm/obj/3/dref",  { f (0.5f) },                         notUsed },
    { "dmax",                  "/adm/obj/3/dmax",  { i (20) },                           notUsed },
    { "drefQueried",           "/adm/obj/3/dref",  {},                                   notUsed },
    { "drefOfEveryObject",     "/adm/obj/*/dref",  { f (0.5f) },                         notUsed },
    { "aNameToSet",            "/adm/obj/3/name",  { s() },                              notUsed },
    { "listenerPosition",      "/adm/lis/xyz",     { f (0.0f), f (0.5f), f (0.0f) },     notUsed },
    { "listenerOrientation",   "/adm/lis/ypr",     { f (90.0f), i (0), d (0.0) },        notUsed },
    { "environmentChange",     "/adm/env/change",  { s() },                              notUsed },

    // Addresses that are not ADM-OSC.
    { "renderersAddress",      "/cm/plugin/obj/render/width/3", { f (1.0f) },            dropped },
    { "unknownValue",          "/adm/obj/3/spread", { f (0.5f) },                        dropped },
    { "noObject",              "/adm/obj/xyz",     { f (0.0f), f (0.0f), f (0.0f) },     dropped },
    { "emptyObject",           "/adm/obj//w",      { f (0.5f) },                         dropped },
    { "objectZero",            "/adm/obj/0/w",     { f (0.5f) },                         dropped },
    { "negativeObject",        "/adm/obj/-3/w",    { f (0.5f) },                         dropped },
    { "signedObject",          "/adm/obj/+3/w",    { f (0.5f) },                         dropped },
    { "objectNotANumber",      "/adm/obj/abc/w",   { f (0.5f) },                         dropped },
    { "objectWithSuffix",      "/adm/obj/3x/w",    { f (0.5f) },                         dropped },
    { "objectTooLarge",        "/adm/obj/99999999999999999999/w", { f (0.5f) },          dropped },
    { "anOpenList",            "/adm/obj/[12/w",   { f (0.5f) },                         dropped },
    { "anOpenAlternative",     "/adm/obj/{1,2/w",  { f (0.5f) },                         dropped },
    { "aPatternTooLong",       "/adm/obj/*********************************/w", { f (0.5f) }, dropped },
    { "moreAfterTheKind",      "/adm/obj/3/w/more", { f (0.5f) },                        dropped },
    { "kindAsAPrefix",         "/adm/obj/3/width", { f (0.5f) },                         dropped },
    { "aPatternInTheKind",     "/adm/obj/3/*",     { f (0.5f) },                         dropped },
    { "otherPrefix",           "/x/adm/obj/3/w",   { f (0.5f) },                         dropped },
    { "otherListenerValue",    "/adm/lis/aed",     { f (0.0f), f (0.0f), f (0.0f) },     dropped },

    // Arguments of the wrong kind or number.
    { "xyzShort",              "/adm/obj/3/xyz",   { f (0.1f), f (0.2f) },               dropped },
    { "xyzLong",               "/adm/obj/3/xyz",   { f (0.1f), f (0.2f), f (0.3f), f (0.4f) }, dropped },
    { "xyOfThree",             "/adm/obj/3/xy",    { f (0.1f), f (0.2f), f (0.3f) },     dropped },
    { "wAsAString",            "/adm/obj/3/w",     { s() },                              dropped },
    { "muteAsABlob",           "/adm/obj/3/mute",  { blob() },                           dropped },
    { "twoGains",              "/adm/obj/3/gain",  { f (0.5f), f (0.5f) },               dropped },
    { "aNameAsANumber",        "/adm/obj/3/name",  { f (1.0f) },                         dropped },
    { "drefAsAString",         "/adm/obj/3/dref",  { s() },                              dropped },
    { "listenerShort",         "/adm/lis/xyz",     { f (0.0f) },                         dropped },
    { "environmentAsANumber",  "/adm/env/change",  { i (1) },                            dropped },

    // Values that are not finite.
    { "xyzNotANumber",         "/adm/obj/3/xyz",   { f (0.0f), f (notANumber), f (0.0f) }, dropped },
    { "yInfinite",             "/adm/obj/3/y",     { f (infinity) },                     dropped },
    { "gainNotANumber",        "/adm/obj/3/gain",  { f (notANumber) },                   dropped },
    { "muteInfiniteDouble",    "/adm/obj/3/mute",  { d (std::numeric_limits<double>::infinity()) }, dropped },
    { "drefNotANumber",        "/adm/obj/3/dref",  { f (notANumber) },                   dropped },
    // clang-format on
};

// Needs no members or set-up, as each case makes all it uses in the test body; the class exists to
// tie the rows to the test by its name.
class AdmRead : public ::testing::TestWithParam<ReadCase>
{};
} // namespace

TEST_P (AdmRead, TakesClampsOrDropsAsTheStandardAsks)
{
    const auto& c = GetParam();
    // Fresh for each case, so that no object or flag from an earlier message can make a later
    // comparison pass.
    AdmAddressSpace::Report report;
    // Also fresh, so that the matching done for one pattern cannot change the verdict on the next
    // row's.
    MatchingBudget budget;
    const auto verdict = AdmAddressSpace::read (messageOf (c), report, budget);

    // Asserted, not merely expected: with the wrong verdict the report means nothing, and
    // comparing it would only add misleading failures.
    ASSERT_EQ (verdict, c.verdict);

    // Rows that are dropped or not used end here; what the report holds after them is left
    // untested.
    if (! c.expected)
        return;

    // The row's list becomes the same kind of set that the report uses, so one comparison finds
    // both missing and surplus objects, and the order in the row does not matter.
    AdmAddressSpace::ObjectSet objects;

    // The object's number is itself the index, with no offset: object 3 sets entry 3.
    for (const auto object : c.expected->objects)
        objects.set (static_cast<std::size_t> (object));

    // From here on mismatches do not end the test, so one run shows every field that is wrong.
    EXPECT_EQ (report.objects, objects);
    EXPECT_EQ (report.kind, c.expected->kind);
    EXPECT_EQ (report.isQuery, c.expected->isQuery);
    EXPECT_EQ (report.clamped, c.expected->clamped);

    // Goes by the number of expected values, so a query compares none, and whatever the report
    // holds beyond them is not looked at. The index is printed to tell which of several
    // coordinates was wrong.
    for (std::size_t index = 0; index < c.expected->values.size(); ++index)
        EXPECT_FLOAT_EQ (report.values[index], c.expected->values[index]) << index;
}

// Names each case after its row, as in Cases/AdmRead.TakesClampsOrDropsAsTheStandardAsks/mute2, so
// that a single one can be picked with a filter; by default they would only be numbered, and the
// numbers would shift when a row is inserted.
INSTANTIATE_TEST_SUITE_P (Cases, AdmRead, ::testing::ValuesIn (readCases),
                          [] (const auto& testCase) { return std::string (testCase.param.name); });
