#pragma once

#include "link/MatchingBudget.h"
#include "link/OscDatagramReader.h"
#include "link/OscMessageWriter.h"

#include <array>
#include <bitset>
#include <cstdint>
#include <string_view>

namespace cmachine
{

/** The ADM-OSC vocabulary that the plug-in speaks beside the renderer's own:
    "/adm/obj/N/<value>" for object N, and how an incoming message is read.

    Incoming messages are read as ADM-OSC asks a receiver to read them:
    - values out of range are clamped into it (and into ours: a gain above
      that of +12 dB is +12 dB), and only values that are not finite are
      dropped;
    - a value may come as an int, a float or a double (mute as 0.0 or 1.0);
    - the object number may be an OSC pattern ("*", "?", "[1-4]", "{1,3}"),
      which stands for every object whose number it matches, matched within
      a budget of the receiving thread's time (MatchingBudget);
    - the addresses of the standard that we have no value for (an object's
      "dref", "dmax" and a name it sets, which only the host sets here; the
      listener's "/adm/lis/xyz" and "/adm/lis/ypr"; "/adm/env/change") are
      understood and not used;
    - a message without arguments is a query.
    Anything else (other addresses, arguments of another number or kind) is
    dropped. */
class AdmAddressSpace
{
public:
    /** The values, in the order of their bits in a set of kinds. */
    enum class Kind : std::uint8_t
    {
        // clang-format off
        xyz,        ///< three numbers, each -1..1
        aed,        ///< three numbers: azimuth -180..180, elevation -90..90, distance 0..1
        xy,         ///< two numbers, -1..1: x and y, z kept
        x, y, z,    ///< one number, -1..1
        azimuth,    ///< "azim", -180..180
        elevation,  ///< "elev", -90..90
        distance,   ///< "dist", 0..1
        gain,       ///< linear, 0 up to the gain of +12 dB
        mute,       ///< 0 or 1
        width,      ///< "w", 0..1
        name        ///< s, sent and answered, never taken
        // clang-format on
    };

    static constexpr int kindCount = 13;
    static constexpr std::uint16_t bitOf (Kind kind) noexcept { return static_cast<std::uint16_t> (1u << static_cast<unsigned> (kind)); }

    /** The last part of the kind's address. */
    static const char* nameOf (Kind kind) noexcept;

    /** Writes "/adm/obj/N/<kind>". */
    static void writeAddress (OscMessageWriter& writer, int objectNumber, Kind kind) noexcept;

    static bool isCartesianPosition (Kind kind) noexcept { return kind == Kind::xyz || kind == Kind::xy || kind == Kind::x || kind == Kind::y || kind == Kind::z; }
    static bool isSphericalPosition (Kind kind) noexcept { return kind == Kind::aed || kind == Kind::azimuth || kind == Kind::elevation || kind == Kind::distance; }
    static bool isPosition (Kind kind) noexcept { return isCartesianPosition (kind) || isSphericalPosition (kind); }

    /** For a position, the first of the coordinates it carries (0, 1 or 2 of
        x, y, z or of azimuth, elevation, distance) and how many follow in
        order; 0 coordinates for the others. */
    static int firstAxisOf (Kind kind) noexcept;
    static int axisCountOf (Kind kind) noexcept;

    /** Object numbers that a set can hold: above every object an instance
        can have and its pair partner. */
    static constexpr int objectCapacity = 256;
    using ObjectSet = std::bitset<objectCapacity>;

    /** The objects that ADM-OSC input can reach: those an instance can have,
        and the pair partner of the highest. */
    static int lowestObject();
    static int highestObject();

    /** An incoming message that was taken. */
    struct Report
    {
        ObjectSet objects; ///< every object it is for; none beyond highestObject()
        Kind kind = Kind::xyz;
        bool isQuery = false;
        bool clamped = false;           ///< a value was out of range and clamped
        std::array<float, 3> values {}; ///< as many as the kind carries; mute as 0 or 1
    };

    enum class Verdict : std::uint8_t
    {
        taken,       ///< the report holds it
        notUsedHere, ///< ADM-OSC, but nothing here takes it
        dropped,     ///< malformed, or not ADM-OSC
        overBudget   ///< its object number is a pattern, and the budget had no time left to match it
    };

    /** Reads the message (of the OSC 1.0 dialect) into the report. A pattern
        in the object number is matched while the budget allows, and the time
        the match took is charged to it. */
    static Verdict read (const OscDatagramReader::Message& message, Report& report, MatchingBudget& budget) noexcept;

    /** The linear gain of the highest layer level, the top of the gain range taken in. */
    static float highestGain() noexcept;

    static constexpr const char* prefix = "/adm/obj/";
};

} // namespace cmachine
