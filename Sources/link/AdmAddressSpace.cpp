#include "link/AdmAddressSpace.h"

#include "link/AdmMapping.h"

#include <charconv>
#include <cmath>

namespace cmachine
{

namespace
{
using Kind = AdmAddressSpace::Kind;
using Type = OscDatagramReader::Argument::Type;

struct Range
{
    float lowest, highest;
};

constexpr const char* names[AdmAddressSpace::kindCount] {
    "xyz", "aed", "x", "y", "z", "azim", "elev", "dist", "gain", "mute", "w", "name"
};

constexpr Range unit { -1.0f, 1.0f };
constexpr Range azimuthRange { -180.0f, 180.0f };
constexpr Range elevationRange { -90.0f, 90.0f };
constexpr Range normalised { 0.0f, 1.0f };

std::optional<Kind> kindNamed (std::string_view text) noexcept
{
    for (int index = 0; index < AdmAddressSpace::kindCount; ++index)
        if (text == names[index])
            return static_cast<Kind> (index);

    return std::nullopt;
}

/** The object number of "N/<kind>" and the kind: N is plain decimal digits,
    1 or above, that fit an int. */
std::optional<AdmAddressSpace::Report> readAddress (std::string_view address) noexcept
{
    const std::string_view prefix (AdmAddressSpace::prefix);

    if (address.substr (0, prefix.size()) != prefix)
        return std::nullopt;

    const auto rest = address.substr (prefix.size());
    const auto slash = rest.find ('/');

    if (slash == std::string_view::npos || slash == 0)
        return std::nullopt;

    int objectNumber = 0;
    const auto digits = rest.substr (0, slash);
    const auto parsed = std::from_chars (digits.data(), digits.data() + digits.size(), objectNumber);

    if (parsed.ec != std::errc() || parsed.ptr != digits.data() + digits.size() || objectNumber < 1)
        return std::nullopt;

    const auto kind = kindNamed (rest.substr (slash + 1));

    if (! kind)
        return std::nullopt;

    AdmAddressSpace::Report report;
    report.objectNumber = objectNumber;
    report.kind = *kind;
    return report;
}

bool isWithin (float value, Range range) noexcept
{
    return std::isfinite (value) && value >= range.lowest && value <= range.highest;
}

/** The float arguments of the message, each within its range, into the report. */
bool readFloats (const OscDatagramReader::Message& message, std::initializer_list<Range> ranges, AdmAddressSpace::Report& report) noexcept
{
    if (message.argumentCount != static_cast<int> (ranges.size()))
        return false;

    std::size_t index = 0;

    for (const auto& range : ranges)
    {
        const auto& argument = message.arguments[index];

        if (argument.type != Type::float32 || ! isWithin (argument.floatValue, range))
            return false;

        report.values[index++] = argument.floatValue;
    }

    return true;
}

bool readMute (const OscDatagramReader::Message& message, AdmAddressSpace::Report& report) noexcept
{
    const auto& argument = message.arguments[0];

    if (message.argumentCount != 1 || argument.type != Type::int32 || (argument.intValue != 0 && argument.intValue != 1))
        return false;

    report.values[0] = static_cast<float> (argument.intValue);
    return true;
}

bool readValues (const OscDatagramReader::Message& message, AdmAddressSpace::Report& report) noexcept
{
    switch (report.kind)
    {
        case Kind::xyz: return readFloats (message, { unit, unit, unit }, report);
        case Kind::aed: return readFloats (message, { azimuthRange, elevationRange, normalised }, report);
        case Kind::x:
        case Kind::y:
        case Kind::z: return readFloats (message, { unit }, report);
        case Kind::azimuth: return readFloats (message, { azimuthRange }, report);
        case Kind::elevation: return readFloats (message, { elevationRange }, report);
        case Kind::distance: return readFloats (message, { normalised }, report);
        case Kind::gain: return readFloats (message, { { 0.0f, AdmAddressSpace::highestGain() } }, report);
        case Kind::mute: return readMute (message, report);
        case Kind::width: return readFloats (message, { normalised }, report);
        case Kind::name: return false;
    }

    return false;
}
} // namespace

const char* AdmAddressSpace::nameOf (Kind kind) noexcept
{
    return names[static_cast<std::size_t> (kind)];
}

void AdmAddressSpace::writeAddress (OscMessageWriter& writer, int objectNumber, Kind kind) noexcept
{
    writer.appendToAddress (prefix).appendToAddress (objectNumber).appendToAddress ("/").appendToAddress (nameOf (kind));
}

int AdmAddressSpace::componentOf (Kind kind) noexcept
{
    switch (kind)
    {
        case Kind::x:
        case Kind::azimuth: return 0;
        case Kind::y:
        case Kind::elevation: return 1;
        case Kind::z:
        case Kind::distance: return 2;
        case Kind::xyz:
        case Kind::aed:
        case Kind::gain:
        case Kind::mute:
        case Kind::width:
        case Kind::name:
            return -1;
    }

    return -1;
}

float AdmAddressSpace::highestGain() noexcept
{
    static const auto gain = AdmMapping::gainOf (AdmMapping::highestDecibels);
    return gain;
}

std::optional<AdmAddressSpace::Report> AdmAddressSpace::read (const OscDatagramReader::Message& message) noexcept
{
    auto report = readAddress (message.address);

    if (! report)
        return std::nullopt;

    if (message.argumentCount == 0)
    {
        report->isQuery = true;
        return report;
    }

    if (! readValues (message, *report))
        return std::nullopt;

    return report;
}

} // namespace cmachine
