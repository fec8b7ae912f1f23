/*
 * Turns incoming ADM-OSC messages into reports and writes the addresses of outgoing ones. read()
 * splits the address into an object part and a value part; the object part becomes a set of
 * objects, the value part a kind, and the arguments are checked and clamped by that kind. Each
 * step can end the reading with its own verdict, and the report is meaningful only when the
 * verdict is taken. Time spent on patterns is charged to the budget that the caller passes in.
 */
#include "link/AdmAddressSpace.h"

#include "core/HostParameterList.h"
#include "link/AdmMapping.h"
#include "link/OscPatternMatch.h"

#include <charconv>
#include <cmath>

namespace cmachine
{

namespace
{
using Kind = AdmAddressSpace::Kind;
using Verdict = AdmAddressSpace::Verdict;
using Message = OscDatagramReader::Message;
using Type = OscDatagramReader::Argument::Type;

// A closed interval. Both ends are doubles, so an int32 argument is compared without losing
// digits.
struct Range
{
    double lowest, highest;
};

// Indexed by Kind, so the order must be that of the enum: nameOf looks a kind up here, and
// kindNamed casts the index it finds back to a kind.
constexpr const char* names[AdmAddressSpace::kindCount] {
    "xyz", "aed", "xy", "x", "y", "z", "azim", "elev", "dist", "gain", "mute", "w", "name"
};

constexpr Range unit { -1.0, 1.0 };
constexpr Range azimuthRange { -180.0, 180.0 };
constexpr Range elevationRange { -90.0, 90.0 };
constexpr Range normalised { 0.0, 1.0 };

std::optional<Kind> kindNamed (std::string_view text) noexcept
{
    for (int index = 0; index < AdmAddressSpace::kindCount; ++index)
        if (text == names[index])
            return static_cast<Kind> (index);

    return std::nullopt;
}

/** An argument that is a finite number: an int, a float or a double. */
std::optional<double> numberAt (const Message& message, std::size_t index) noexcept
{
    // The index must lie within the kept arguments; carriesNumbers checks this before it asks for
    // any.
    const auto& argument = message.arguments[index];
    double value = 0.0;

    switch (argument.type)
    {
        case Type::int32: value = argument.intValue; break;
        case Type::float32: value = static_cast<double> (argument.floatValue); break;
        case Type::float64: value = argument.doubleValue; break;
        case Type::string:
        case Type::other: return std::nullopt;
    }

    // Clamping would hide these values: infinity would become an end of the range, and NaN its
    // lowest value.
    if (! std::isfinite (value))
        return std::nullopt;

    return value;
}

/** Whether the message carries as many numbers as given, and nothing else. */
bool carriesNumbers (const Message& message, int count) noexcept
{
    // The second condition keeps the loop below within the arguments that the message stores.
    if (message.argumentCount != count || count > Message::keptArguments)
        return false;

    for (std::size_t index = 0; index < static_cast<std::size_t> (count); ++index)
        if (! numberAt (message, index))
            return false;

    return true;
}

/** The number arguments of the message, each clamped into its range, into the report. */
bool readNumbers (const Message& message, std::initializer_list<Range> ranges, AdmAddressSpace::Report& report) noexcept
{
    // Every argument is checked before the first is written, so the dereference below has a value
    // and a bad message leaves no partial values. The list may hold at most three ranges, the size
    // of the report's values.
    if (! carriesNumbers (message, static_cast<int> (ranges.size())))
        return false;

    std::size_t index = 0;

    for (const auto& range : ranges)
    {
        const auto value = *numberAt (message, index);
        const auto clamped = std::min (range.highest, std::max (range.lowest, value));
        // One value out of range is enough to mark the whole message. An "azim" of 200 is stored
        // as 180 with clamped set.
        report.clamped = report.clamped || clamped != value;
        report.values[index++] = static_cast<float> (clamped);
    }

    return true;
}

/** Mute as 0 or 1, from whatever number came: the nearer of the two. */
bool readMute (const Message& message, AdmAddressSpace::Report& report) noexcept
{
    if (! readNumbers (message, { normalised }, report))
        return false;

    // The value is already within 0..1 here: 0.5 counts as muted, and a 7 arrives as 1 with
    // clamped set.
    report.values[0] = report.values[0] >= 0.5f ? 1.0f : 0.0f;
    return true;
}

bool readValues (const Message& message, AdmAddressSpace::Report& report) noexcept
{
    const Range gainRange { 0.0, static_cast<double> (AdmAddressSpace::highestGain()) };

    switch (report.kind)
    {
        case Kind::xyz: return readNumbers (message, { unit, unit, unit }, report);
        case Kind::aed: return readNumbers (message, { azimuthRange, elevationRange, normalised }, report);
        case Kind::xy: return readNumbers (message, { unit, unit }, report);
        case Kind::x:
        case Kind::y:
        case Kind::z: return readNumbers (message, { unit }, report);
        case Kind::azimuth: return readNumbers (message, { azimuthRange }, report);
        case Kind::elevation: return readNumbers (message, { elevationRange }, report);
        case Kind::distance: return readNumbers (message, { normalised }, report);
        case Kind::gain: return readNumbers (message, { gainRange }, report);
        case Kind::mute: return readMute (message, report);
        case Kind::width: return readNumbers (message, { normalised }, report);
        case Kind::name: return false;
    }

    return false;
}

bool carriesOneString (const Message& message) noexcept
{
    return message.argumentCount == 1 && message.arguments[0].type == Type::string;
}

/** The standard's addresses that nothing here takes: a query of them, or
    the arguments they carry, is not used; others are dropped. */
Verdict readUnused (const Message& message, int numbers) noexcept
{
    return message.argumentCount == 0 || carriesNumbers (message, numbers) ? Verdict::notUsedHere : Verdict::dropped;
}

Verdict readOutsideObjects (const Message& message) noexcept
{
    if (message.address == "/adm/lis/xyz" || message.address == "/adm/lis/ypr")
        return readUnused (message, 3);

    if (message.address == "/adm/env/change")
        return message.argumentCount == 0 || carriesOneString (message) ? Verdict::notUsedHere : Verdict::dropped;

    return Verdict::dropped;
}

const OscPatternMatch& objectNumbers()
{
    // Built once, on the first call, since the range of objects does not change afterwards.
    static const OscPatternMatch numbers (AdmAddressSpace::lowestObject(), AdmAddressSpace::highestObject());
    return numbers;
}

/** Into objects, those that the number part of the address stands for: a
    plain decimal of 1 or more that fits an int, or a pattern matched against
    every object that input can reach, while the budget allows. Dropped when
    it is neither. */
Verdict readObjects (std::string_view part, MatchingBudget& budget, AdmAddressSpace::ObjectSet& objects) noexcept
{
    // Bit N stands for object N, so the set needs one bit more than the largest number a pattern
    // can match.
    static_assert (AdmAddressSpace::objectCapacity == OscPatternMatch::largestNumber + 1, "a match is a set of objects");

    if (OscPatternMatch::isPattern (part))
    {
        const auto started = MatchingBudget::Clock::now();

        // The budget is asked before the match and charged after it, so a match that has started
        // may use more than was left. A pattern that turns out malformed is charged as well.
        if (! budget.allows (started))
            return Verdict::overBudget;

        const auto matched = objectNumbers().matchingNumbers (part);
        budget.charge (MatchingBudget::Clock::now() - started);

        if (! matched)
            return Verdict::dropped;

        objects = *matched;
        return Verdict::taken;
    }

    int objectNumber = 0;
    const auto parsed = std::from_chars (part.data(), part.data() + part.size(), objectNumber);

    // The end pointer must reach the end of the part, which refuses "12a". "+3" and numbers too
    // large for an int fail in the parser, while "0" and "-2" parse but are below 1.
    if (part.empty() || parsed.ec != std::errc() || parsed.ptr != part.data() + part.size() || objectNumber < 1)
        return Verdict::dropped;

    // A number beyond every object that input can reach is for none of ours.
    if (objectNumber <= AdmAddressSpace::highestObject())
        objects.set (static_cast<std::size_t> (objectNumber));

    return Verdict::taken;
}

Verdict readObjectValue (const Message& message, std::string_view objectPart, std::string_view valuePart,
                         MatchingBudget& budget, AdmAddressSpace::Report& report) noexcept
{
    AdmAddressSpace::ObjectSet objects;

    // The object part comes first, so a pattern costs budget even when the value part after it is
    // unknown.
    if (const auto verdict = readObjects (objectPart, budget, objects); verdict != Verdict::taken)
        return verdict;

    if (valuePart == "dref" || valuePart == "dmax")
        return readUnused (message, 1);

    const auto kind = kindNamed (valuePart);

    if (! kind)
        return Verdict::dropped;

    report.objects = objects;
    report.kind = *kind;

    // Tested before the name is turned away below, because a name can be queried although it
    // cannot be set.
    if (message.argumentCount == 0)
    {
        report.isQuery = true;
        return Verdict::taken;
    }

    // A name is the host's to set here.
    if (*kind == Kind::name)
        return carriesOneString (message) ? Verdict::notUsedHere : Verdict::dropped;

    return readValues (message, report) ? Verdict::taken : Verdict::dropped;
}
} // namespace

const char* AdmAddressSpace::nameOf (Kind kind) noexcept
{
    return names[static_cast<std::size_t> (kind)];
}

void AdmAddressSpace::writeAddress (OscMessageWriter& writer, int objectNumber, Kind kind) noexcept
{
    // The prefix already ends in a slash. Object 7 with the gain kind gives "/adm/obj/7/gain".
    writer.appendToAddress (prefix).appendToAddress (objectNumber).appendToAddress ("/").appendToAddress (nameOf (kind));
}

int AdmAddressSpace::firstAxisOf (Kind kind) noexcept
{
    // Together with axisCountOf this gives the coordinates a kind carries: elevation starts at 1
    // and counts one, xy starts at 0 and counts two. Kinds that are no position also return 0
    // here, so only their count tells them apart.
    switch (kind)
    {
        case Kind::y:
        case Kind::elevation: return 1;
        case Kind::z:
        case Kind::distance: return 2;
        case Kind::xyz:
        case Kind::aed:
        case Kind::xy:
        case Kind::x:
        case Kind::azimuth:
        case Kind::gain:
        case Kind::mute:
        case Kind::width:
        case Kind::name:
            return 0;
    }

    return 0;
}

int AdmAddressSpace::axisCountOf (Kind kind) noexcept
{
    if (kind == Kind::xyz || kind == Kind::aed)
        return 3;

    if (kind == Kind::xy)
        return 2;

    return isPosition (kind) ? 1 : 0;
}

int AdmAddressSpace::lowestObject()
{
    static const auto lowest = static_cast<int> (getHostParameterInfo (ParameterIndex::objectNumber).start);
    return lowest;
}

int AdmAddressSpace::highestObject()
{
    // The highest object's pair partner is the object after it.
    static const auto highest = static_cast<int> (getHostParameterInfo (ParameterIndex::objectNumber).end) + 1;
    return highest;
}

float AdmAddressSpace::highestGain() noexcept
{
    static const auto gain = AdmMapping::gainOf (AdmMapping::highestDecibels);
    return gain;
}

AdmAddressSpace::Verdict AdmAddressSpace::read (const OscDatagramReader::Message& message, Report& report, MatchingBudget& budget) noexcept
{
    // Clears what an earlier message left behind; clamped in particular is only ever added to
    // while reading.
    report = {};
    const std::string_view prefixText (prefix);

    if (message.address.substr (0, prefixText.size()) != prefixText)
        return readOutsideObjects (message);

    // Only the first slash splits the rest: "3/gain" gives "3" and "gain". In "3/gain/x" the value
    // part is "gain/x", which matches no name and is dropped. A missing value or an empty object
    // number stops at the check below.
    const auto rest = message.address.substr (prefixText.size());
    const auto slash = rest.find ('/');

    if (slash == std::string_view::npos || slash == 0)
        return Verdict::dropped;

    return readObjectValue (message, rest.substr (0, slash), rest.substr (slash + 1), budget, report);
}

} // namespace cmachine
