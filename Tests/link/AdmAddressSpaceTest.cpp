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
using Type = OscDatagramReader::Argument::Type;

constexpr auto notANumber = std::numeric_limits<float>::quiet_NaN();
constexpr auto infinity = std::numeric_limits<float>::infinity();

struct Argument
{
    Type type;
    float value;
};

Argument f (float value) { return { Type::float32, value }; }
Argument i (int value) { return { Type::int32, static_cast<float> (value) }; }
Argument s() { return { Type::other, 0.0f }; }

struct Expected
{
    int objectNumber;
    Kind kind;
    bool isQuery;
    std::vector<float> values;
};

struct ReadCase
{
    const char* name;
    const char* address;
    std::vector<Argument> arguments;
    std::optional<Expected> expected; ///< none: ignored and counted
};

void PrintTo (const ReadCase& c, std::ostream* os) { *os << c.name; }

OscDatagramReader::Message messageOf (const ReadCase& c)
{
    OscDatagramReader::Message message;
    message.address = c.address;
    message.argumentCount = static_cast<int> (c.arguments.size());

    for (std::size_t index = 0; index < c.arguments.size() && index < message.arguments.size(); ++index)
    {
        auto& argument = message.arguments[index];
        argument.type = c.arguments[index].type;
        argument.floatValue = c.arguments[index].value;
        argument.intValue = static_cast<std::int32_t> (c.arguments[index].value);
    }

    return message;
}

const ReadCase readCases[] {
    // clang-format off
    // What is taken.
    { "xyz",                   "/adm/obj/3/xyz",   { f (0.5f), f (-1.0f), f (1.0f) },  Expected { 3, Kind::xyz, false, { 0.5f, -1.0f, 1.0f } } },
    { "aed",                   "/adm/obj/3/aed",   { f (-180.0f), f (90.0f), f (0.0f) }, Expected { 3, Kind::aed, false, { -180.0f, 90.0f, 0.0f } } },
    { "x",                     "/adm/obj/3/x",     { f (-0.25f) },                      Expected { 3, Kind::x, false, { -0.25f } } },
    { "z",                     "/adm/obj/3/z",     { f (1.0f) },                        Expected { 3, Kind::z, false, { 1.0f } } },
    { "azim",                  "/adm/obj/3/azim",  { f (180.0f) },                      Expected { 3, Kind::azimuth, false, { 180.0f } } },
    { "elev",                  "/adm/obj/3/elev",  { f (-90.0f) },                      Expected { 3, Kind::elevation, false, { -90.0f } } },
    { "dist",                  "/adm/obj/3/dist",  { f (1.0f) },                        Expected { 3, Kind::distance, false, { 1.0f } } },
    { "gain",                  "/adm/obj/3/gain",  { f (0.5f) },                        Expected { 3, Kind::gain, false, { 0.5f } } },
    { "gainOfSilence",         "/adm/obj/3/gain",  { f (0.0f) },                        Expected { 3, Kind::gain, false, { 0.0f } } },
    { "mute",                  "/adm/obj/3/mute",  { i (1) },                           Expected { 3, Kind::mute, false, { 1.0f } } },
    { "w",                     "/adm/obj/3/w",     { f (0.75f) },                       Expected { 3, Kind::width, false, { 0.75f } } },
    { "objectBeyondOurs",      "/adm/obj/4000/w",  { f (0.75f) },                       Expected { 4000, Kind::width, false, { 0.75f } } },
    { "queryXyz",              "/adm/obj/12/xyz",  {},                                  Expected { 12, Kind::xyz, true, {} } },
    { "queryName",             "/adm/obj/12/name", {},                                  Expected { 12, Kind::name, true, {} } },
    { "queryMute",             "/adm/obj/12/mute", {},                                  Expected { 12, Kind::mute, true, {} } },

    // Addresses that are not ADM-OSC object values.
    { "renderersAddress",      "/cm/plugin/obj/render/width/3", { f (1.0f) },           std::nullopt },
    { "unknownValue",          "/adm/obj/3/dref",  { f (0.5f) },                        std::nullopt },
    { "noObject",              "/adm/obj/xyz",     { f (0.0f), f (0.0f), f (0.0f) },    std::nullopt },
    { "objectZero",            "/adm/obj/0/w",     { f (0.5f) },                        std::nullopt },
    { "negativeObject",        "/adm/obj/-3/w",    { f (0.5f) },                        std::nullopt },
    { "signedObject",          "/adm/obj/+3/w",    { f (0.5f) },                        std::nullopt },
    { "objectNotANumber",      "/adm/obj/abc/w",   { f (0.5f) },                        std::nullopt },
    { "objectWithSuffix",      "/adm/obj/3x/w",    { f (0.5f) },                        std::nullopt },
    { "objectTooLarge",        "/adm/obj/99999999999999999999/w", { f (0.5f) },         std::nullopt },
    { "moreAfterTheKind",      "/adm/obj/3/w/more", { f (0.5f) },                       std::nullopt },
    { "kindAsAPrefix",         "/adm/obj/3/width", { f (0.5f) },                        std::nullopt },
    { "otherPrefix",           "/x/adm/obj/3/w",   { f (0.5f) },                        std::nullopt },
    { "aNameToSet",            "/adm/obj/3/name",  { s() },                             std::nullopt },

    // Arguments of the wrong type or number.
    { "xyzShort",              "/adm/obj/3/xyz",   { f (0.1f), f (0.2f) },              std::nullopt },
    { "xyzLong",               "/adm/obj/3/xyz",   { f (0.1f), f (0.2f), f (0.3f), f (0.4f) }, std::nullopt },
    { "xyzWithAnInt",          "/adm/obj/3/xyz",   { f (0.1f), i (0), f (0.3f) },       std::nullopt },
    { "wAsAnInt",              "/adm/obj/3/w",     { i (1) },                           std::nullopt },
    { "wAsAString",            "/adm/obj/3/w",     { s() },                             std::nullopt },
    { "muteAsAFloat",          "/adm/obj/3/mute",  { f (1.0f) },                        std::nullopt },
    { "twoGains",              "/adm/obj/3/gain",  { f (0.5f), f (0.5f) },              std::nullopt },

    // Values that are not finite or lie outside ADM-OSC's ranges.
    { "xBeyond1",              "/adm/obj/3/x",     { f (1.0001f) },                     std::nullopt },
    { "xyzBelowMinus1",        "/adm/obj/3/xyz",   { f (0.0f), f (-1.5f), f (0.0f) },   std::nullopt },
    { "xyzNotANumber",         "/adm/obj/3/xyz",   { f (0.0f), f (notANumber), f (0.0f) }, std::nullopt },
    { "yInfinite",             "/adm/obj/3/y",     { f (infinity) },                    std::nullopt },
    { "azimuthBeyond180",      "/adm/obj/3/azim",  { f (180.5f) },                      std::nullopt },
    { "aedElevation91",        "/adm/obj/3/aed",   { f (0.0f), f (91.0f), f (0.5f) },   std::nullopt },
    { "aedDistanceBeyond1",    "/adm/obj/3/aed", { f (0.0f), f (0.0f), f (1.01f) },   std::nullopt },
    { "negativeDistance",      "/adm/obj/3/dist",  { f (-0.01f) },                      std::nullopt },
    { "negativeGain",          "/adm/obj/3/gain",  { f (-0.1f) },                       std::nullopt },
    { "gainBeyondPlus12DB",    "/adm/obj/3/gain",  { f (4.0f) },                        std::nullopt },
    { "gainNotANumber",        "/adm/obj/3/gain",  { f (notANumber) },                  std::nullopt },
    { "mute2",                 "/adm/obj/3/mute",  { i (2) },                           std::nullopt },
    { "muteMinus1",            "/adm/obj/3/mute",  { i (-1) },                          std::nullopt },
    { "wBeyond1",              "/adm/obj/3/w",     { f (1.5f) },                        std::nullopt },
    // clang-format on
};

class AdmRead : public ::testing::TestWithParam<ReadCase>
{};
} // namespace

TEST_P (AdmRead, TakesWhatFollowsTheRulesAndNothingElse)
{
    const auto& c = GetParam();
    const auto report = AdmAddressSpace::read (messageOf (c));

    ASSERT_EQ (report.has_value(), c.expected.has_value());

    if (! c.expected)
        return;

    EXPECT_EQ (report->objectNumber, c.expected->objectNumber);
    EXPECT_EQ (report->kind, c.expected->kind);
    EXPECT_EQ (report->isQuery, c.expected->isQuery);

    for (std::size_t index = 0; index < c.expected->values.size(); ++index)
        EXPECT_FLOAT_EQ (report->values[index], c.expected->values[index]) << index;
}

INSTANTIATE_TEST_SUITE_P (Cases, AdmRead, ::testing::ValuesIn (readCases),
                          [] (const auto& testCase) { return std::string (testCase.param.name); });
