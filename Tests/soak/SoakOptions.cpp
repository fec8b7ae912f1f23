/*
 * Turns the command line into run options by walking it in name and value pairs, starting from the
 * default values. A value is checked as a number before its name is looked at, and the first pair
 * that fails ends the parsing with a message in error and no options.
 */
#include "SoakOptions.h"

#include <cstdlib>
#include <cstring>
#include <limits>

namespace cmachine::soak
{

namespace
{
bool readPositive (const char* text, long maximum, long& value)
{
    char* end = nullptr;
    value = std::strtol (text, &end, 10);
    // If end still equals text, no digits were read; a leftover character, such as the s in 20s,
    // also refuses the value.
    return end != text && *end == '\0' && value > 0 && value <= maximum;
}
} // namespace

std::optional<SoakOptions> SoakOptions::parse (int argc, const char* const* argv, std::string& error)
{
    SoakOptions options;

    for (int index = 1; index < argc; index += 2)
    {
        const std::string name = argv[index];
        long value = 0;

        if (index + 1 >= argc || ! readPositive (argv[index + 1], std::numeric_limits<int>::max(), value))
        {
            error = "expected a positive whole number after " + name;
            return std::nullopt;
        }

        if (name == "--seconds")
            options.seconds = static_cast<int> (value);
        else if (name == "--instances" && value <= 128)
            options.instances = static_cast<int> (value);
        else if (name == "--round-seconds")
            options.roundSeconds = static_cast<int> (value);
        else if (name == "--seed")
            options.seed = static_cast<std::uint32_t> (value);
        else
        {
            // An instance count above 128 also lands here, because its branch tests the range
            // together with the name.
            error = "unknown option or value out of range: " + name;
            return std::nullopt;
        }
    }

    return options;
}

} // namespace cmachine::soak
