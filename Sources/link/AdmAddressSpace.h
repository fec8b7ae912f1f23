#pragma once

#include "link/OscDatagramReader.h"
#include "link/OscMessageWriter.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace cmachine
{

/** The ADM-OSC vocabulary that the plug-in speaks beside the renderer's own:
    "/adm/obj/N/<value>" for object N, and how an incoming message is checked.

    Incoming messages are read strictly: an address of any other form, a name
    (which only the host sets), arguments other than the value's, values that
    are not finite or lie outside ADM-OSC's ranges are not applied, and the
    receiver counts them. A message without arguments is a query. */
class AdmAddressSpace
{
public:
    /** The values, in the order of their bits in a set of kinds. */
    enum class Kind : std::uint8_t
    {
        // clang-format off
        xyz,        ///< f f f, each -1..1
        aed,        ///< f f f: azimuth -180..180, elevation -90..90, distance 0..1
        x, y, z,    ///< f, -1..1
        azimuth,    ///< "azim", f, -180..180
        elevation,  ///< "elev", f, -90..90
        distance,   ///< "dist", f, 0..1
        gain,       ///< f, linear, 0 up to the gain of +12 dB
        mute,       ///< i, 0 or 1
        width,      ///< "w", f, 0..1
        name        ///< s, sent and answered, never taken
        // clang-format on
    };

    static constexpr int kindCount = 12;
    static constexpr std::uint16_t bitOf (Kind kind) noexcept { return static_cast<std::uint16_t> (1u << static_cast<unsigned> (kind)); }

    /** The last part of the kind's address. */
    static const char* nameOf (Kind kind) noexcept;

    /** Writes "/adm/obj/N/<kind>". */
    static void writeAddress (OscMessageWriter& writer, int objectNumber, Kind kind) noexcept;

    static bool isCartesianPosition (Kind kind) noexcept { return kind == Kind::xyz || kind == Kind::x || kind == Kind::y || kind == Kind::z; }
    static bool isSphericalPosition (Kind kind) noexcept { return kind == Kind::aed || kind == Kind::azimuth || kind == Kind::elevation || kind == Kind::distance; }
    static bool isPosition (Kind kind) noexcept { return isCartesianPosition (kind) || isSphericalPosition (kind); }

    /** For a single coordinate, its place in the triple (x, y, z or azimuth,
        elevation, distance); -1 for the others. */
    static int componentOf (Kind kind) noexcept;

    /** An incoming message that passed the checks. */
    struct Report
    {
        int objectNumber = 0;
        Kind kind = Kind::xyz;
        bool isQuery = false;
        std::array<float, 3> values {}; ///< as many as the kind carries; mute as 0 or 1
    };

    /** The message as a report, or none when it breaks the rules above. */
    static std::optional<Report> read (const OscDatagramReader::Message& message) noexcept;

    /** The linear gain of the highest layer level, the top of the gain range taken in. */
    static float highestGain() noexcept;

    static constexpr const char* prefix = "/adm/obj/";
};

} // namespace cmachine
