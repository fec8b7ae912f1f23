/*
 * Renders OSC messages, single arguments and clock times as text for people. A message is its
 * address and tags followed by each argument, formatted according to its type tag. Text is escaped
 * to printable ASCII, and floating-point numbers use the fewest digits that read back unchanged.
 */
#include "OscText.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <iomanip>
#include <limits>
#include <sstream>

namespace cmachine::standin
{
namespace
{
// digits is a minimum: 9 with two digits gives "09", while a longer value is not cut.
std::string hexadecimal (unsigned long long value, int digits)
{
    std::ostringstream text;
    text << std::hex << std::setfill ('0') << std::setw (digits) << value;
    return text.str();
}

std::string quoted (const std::string& text)
{
    std::string result = "\"";

    for (const auto character : text)
    {
        // Where char is signed, bytes from 0x80 up would be negative and compare below 0x20; they
        // would also widen to far more than two hexadecimal digits.
        const auto byte = static_cast<unsigned char> (character);

        if (character == '"' || character == '\\')
            result += std::string ("\\") + character;
        else if (byte < 0x20 || byte >= 0x7F)
            result += "\\x" + hexadecimal (byte, 2);
        else
            result += character;
    }

    return result + "\"";
}

template <typename Number>
std::string shortestText (Number value)
{
    if (std::isnan (value))
        return "nan";

    if (std::isinf (value))
        return value > 0 ? "inf" : "-inf";

    std::string text;

    // Tries one more digit each time until the text reads back as the same value; max_digits10
    // digits are enough for any finite number. 0.25 fails as "0.2" and stops at "0.25", while 100
    // stops at once as "1e+02".
    for (int digits = 1; digits <= std::numeric_limits<Number>::max_digits10; ++digits)
    {
        char buffer[40];
        std::snprintf (buffer, sizeof (buffer), "%.*g", digits, static_cast<double> (value));
        text = buffer;

        if (static_cast<Number> (std::strtod (buffer, nullptr)) == value)
            break;
    }

    // A whole number such as 5 comes out as "5" and becomes "5.0".
    if (text.find_first_of (".e") == std::string::npos)
        text += ".0";

    return text;
}
} // namespace

std::string OscText::ofMessage (const OscMessage& message)
{
    auto text = message.address + " ," + message.typeTags();

    for (const auto& each : message.arguments)
        text += " " + ofArgument (each);

    return text;
}

// The tag decides which type is taken from the value, and std::get throws std::bad_variant_access
// when they disagree. Arguments from OscCodec::decode and the OscArgument factories always match.
std::string OscText::ofArgument (const OscArgument& argument)
{
    const auto& value = argument.value;

    switch (argument.type)
    {
        case 'i': return std::to_string (std::get<std::int32_t> (value));
        case 'f': return shortestText (std::get<float> (value));
        case 'd': return shortestText (std::get<double> (value));
        case 'h': return std::to_string (std::get<std::int64_t> (value));
        case 't': return hexadecimal (static_cast<std::uint64_t> (std::get<std::int64_t> (value)), 16);
        case 'c': return quoted (std::string (1, static_cast<char> (std::get<std::int32_t> (value))));
        case 'r':
        // Going through the unsigned 32-bit type keeps a negative value at eight digits; widened
        // directly, its sign would fill sixteen.
        case 'm': return hexadecimal (static_cast<std::uint32_t> (std::get<std::int32_t> (value)), 8);
        case 's':
        case 'S': return quoted (std::get<std::string> (value));
        case 'b': return "(" + std::to_string (std::get<std::vector<std::uint8_t>> (value).size()) + " bytes)";
        case 'T': return "true";
        case 'F': return "false";
        case 'I': return "infinity";
        case '[':
        case ']': return std::string (1, argument.type);
        default: return "nil";
    }
}

std::string OscText::ofFloat (float value) { return shortestText (value); }

std::string OscText::ofClockTime (std::chrono::system_clock::time_point time)
{
    const auto seconds = std::chrono::system_clock::to_time_t (time);
    // The time_t value has no fraction of a second, so the milliseconds come from the time point
    // itself.
    const auto millis = std::chrono::duration_cast<std::chrono::milliseconds> (time.time_since_epoch()).count() % 1000;
    std::tm local {};
    localtime_r (&seconds, &local);

    char text[16];
    std::snprintf (text, sizeof (text), "%02d:%02d:%02d.%03d", local.tm_hour, local.tm_min, local.tm_sec, static_cast<int> (millis));
    return text;
}
} // namespace cmachine::standin
