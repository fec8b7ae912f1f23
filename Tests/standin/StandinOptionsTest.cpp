/*
 * Checks what StandinOptions::parse() makes of a list of arguments. The result is a variant that
 * holds either the options or a text naming the problem. One table lists command lines to accept
 * with the fields they must set, the other lists those to refuse with the exact text, and a last
 * test looks for the long option names in the usage text.
 */
#include "StandinOptions.h"

#include <gtest/gtest.h>

namespace cmachine::standin
{
namespace
{

struct ValidCase
{
    const char* what;
    // The words without the program's name; an empty list is valid and gives the defaults.
    std::vector<std::string> arguments;
    bool quiet;
    std::vector<int> animated;
    std::string name;
    bool help;
};

void PrintTo (const ValidCase& row, std::ostream* out) { *out << row.what; }

class StandinOptionsAccept : public ::testing::TestWithParam<ValidCase>
{};

TEST_P (StandinOptionsAccept, Options)
{
    const auto parsed = StandinOptions::parse (GetParam().arguments);
    // Must end the test on failure, since std::get below throws when the variant holds the other
    // type. The streamed text is evaluated only on failure, when the string is there to read.
    ASSERT_TRUE (std::holds_alternative<StandinOptions> (parsed)) << std::get<std::string> (parsed);
    const auto& options = std::get<StandinOptions> (parsed);

    EXPECT_EQ (options.quiet, GetParam().quiet);
    EXPECT_EQ (options.animatedObjects, GetParam().animated);
    EXPECT_EQ (options.instanceName, GetParam().name);
    EXPECT_EQ (options.showHelp, GetParam().help);
}

// In "9,3-5,4,128" the range includes both ends and already covers 4, so the result is 3, 4, 5, 9,
// 128 with 4 once. A value may be the next word or follow an equals sign.
INSTANTIATE_TEST_SUITE_P (CommandLines, StandinOptionsAccept, ::testing::Values (
                                                                  // clang-format off
    ValidCase { "nothing", {}, false, {}, "", false },
    ValidCase { "quiet short", { "-q" }, true, {}, "", false },
    ValidCase { "quiet long", { "--quiet" }, true, {}, "", false },
    ValidCase { "help", { "--help" }, false, {}, "", true },
    ValidCase { "one object", { "--animate", "1" }, false, { 1 }, "", false },
    ValidCase { "list and ranges, sorted, each once", { "-a", "9,3-5,4,128" }, false, { 3, 4, 5, 9, 128 }, "", false },
    ValidCase { "inline value", { "--animate=2-3" }, false, { 2, 3 }, "", false },
    ValidCase { "name", { "--name", "stage-left" }, false, {}, "stage-left", false },
    ValidCase { "everything", { "-n", "b", "-q", "-a", "7" }, true, { 7 }, "b", false }));
// clang-format on

struct InvalidCase
{
    const char* what;
    std::vector<std::string> arguments;
    std::string problem;
};

void PrintTo (const InvalidCase& row, std::ostream* out) { *out << row.what; }

class StandinOptionsRefuse : public ::testing::TestWithParam<InvalidCase>
{};

TEST_P (StandinOptionsRefuse, WithAReason)
{
    const auto parsed = StandinOptions::parse (GetParam().arguments);
    ASSERT_TRUE (std::holds_alternative<std::string> (parsed));
    EXPECT_EQ (std::get<std::string> (parsed), GetParam().problem);
}

// Quotes only the item at fault, not the whole list: "1,,2" is reported with the empty item
// between its commas.
std::string notAnObject (const std::string& item)
{
    return "\"" + item + "\" in --animate is not an object number from 1 to 128 or a range such as 3-5";
}

// The limits are tested one step outside: objects 0 and 129, and names of 0 and 64 characters
// where 1 to 63 are allowed. A backward range such as 5-3 is refused, not swapped.
INSTANTIATE_TEST_SUITE_P (CommandLines, StandinOptionsRefuse, ::testing::Values (
                                                                  // clang-format off
    InvalidCase { "unknown option", { "--bogus" }, "unknown option --bogus" },
    InvalidCase { "argument", { "extra" }, "unexpected argument extra" },
    InvalidCase { "missing value", { "--animate" }, "option --animate needs a value" },
    InvalidCase { "value for a switch", { "--quiet=yes" }, "option --quiet takes no value" },
    InvalidCase { "object 0", { "-a", "0" }, notAnObject ("0") },
    InvalidCase { "object 129", { "-a", "129" }, notAnObject ("129") },
    InvalidCase { "backward range", { "-a", "5-3" }, notAnObject ("5-3") },
    InvalidCase { "empty item", { "-a", "1,,2" }, notAnObject ("") },
    InvalidCase { "words", { "-a", "one" }, notAnObject ("one") },
    InvalidCase { "dotted name", { "--name", "a.b" }, "--name \"a.b\": the name may hold printable characters other than blanks and dots only" },
    InvalidCase { "empty name", { "--name=" }, "--name \"\": the name must have 1 to 63 characters" },
    InvalidCase { "long name", { "-n", std::string (64, 'n') },
                  "--name \"" + std::string (64, 'n') + "\": the name must have 1 to 63 characters" }));
// clang-format on

TEST (StandinOptions, UsageNamesEveryOption)
{
    const auto usage = StandinOptions::usage ("standin");

    for (const auto* option : { "--quiet", "--animate", "--name", "--help" })
        EXPECT_NE (usage.find (option), std::string::npos) << option;
}
} // namespace
} // namespace cmachine::standin
