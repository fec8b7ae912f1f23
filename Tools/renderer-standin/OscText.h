#pragma once

#include "OscMessage.h"

#include <chrono>
#include <string>

namespace cmachine::standin
{
/** How the stand-in writes OSC for people to read. */
class OscText
{
public:
    /** "/address ,types value value": the address, the type tags and each
        argument's value. */
    static std::string ofMessage (const OscMessage& message);

    static std::string ofArgument (const OscArgument& argument);

    /** The shortest text that reads back as the same float, always with a
        decimal point or an exponent, so that floats and ints look different. */
    static std::string ofFloat (float value);

    /** Local wall-clock time, "HH:MM:SS.mmm". */
    static std::string ofClockTime (std::chrono::system_clock::time_point time);
};
} // namespace cmachine::standin
