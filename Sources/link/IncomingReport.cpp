/*
 * Turns a classified OSC message into a report that no longer depends on the protocol. The address
 * is classified at construction, the arguments are then set by index, and the conversion first
 * checks that those the route needs are there with the right type. Reads by index fall back to
 * zero, so that check has to come before them.
 */
#include "link/IncomingReport.h"

#include "core/ChangeCode.h"

#include <cmath>

namespace cmachine
{

// The count is kept as given, even above keptArguments; isKept applies the limit.
IncomingReport::IncomingReport (std::string_view address, int count) noexcept
    : route (OscAddressSpace::classify (address)), argumentCount (count)
{
}

bool IncomingReport::carriesValue() const noexcept
{
    if (route.kind == OscAddressSpace::IncomingRoute::Kind::ignored || ! hasArguments())
        return false;

    // A position carries its three coordinates; a shorter one would move the
    // object to an edge.
    if (route.code == ChangeCode::position1)
        return isFiniteFloat (0) && isFiniteFloat (1) && isFiniteFloat (2);

    // Strict by type: an int route refuses the float 1.0, and a float route refuses the int 1.
    return route.argumentIsInt ? isInt (0) : isFiniteFloat (0);
}

std::optional<ObjectReport> IncomingReport::toObjectReport() const noexcept
{
    using Kind = OscAddressSpace::IncomingRoute::Kind;

    // Past this point a zero in the report was really sent, and is not the fallback of floatAt or
    // intAt.
    if (! carriesValue())
        return {};

    ObjectReport report;
    report.code = route.code;
    report.parameterIndex = route.parameterIndex;
    // The first argument as the route reads it: an int or a float.
    report.value = route.argumentIsInt ? static_cast<float> (intAt (0)) : floatAt (0);

    switch (route.kind)
    {
        case Kind::masterLevel:
        case Kind::masterOn:
            report.reach = ObjectReport::Reach::everyInstance;
            return report;

        case Kind::object:
            report.objectNumber = route.objectNumber;

            // For a position, report.value holds just the first coordinate; all three travel here.
            if (route.code == ChangeCode::position1)
                report.position = ReportedPosition::plainOf (floatAt (0), floatAt (1), floatAt (2));

            if (route.code == ChangeCode::layerLevel || route.code == ChangeCode::layerOn)
                report.layer = route.layerNumber;

            return report;

        // carriesValue() has already turned this kind away.
        case Kind::ignored:
            break;
    }

    return {};
}

bool IncomingReport::isFiniteFloat (int index) const noexcept
{
    // isKept comes first, as it keeps the index inside the array.
    return isKept (index) && arguments[static_cast<std::size_t> (index)].type == Type::float32
        && std::isfinite (arguments[static_cast<std::size_t> (index)].floatValue);
}

bool IncomingReport::isInt (int index) const noexcept
{
    return isKept (index) && arguments[static_cast<std::size_t> (index)].type == Type::int32;
}

void IncomingReport::setFloat (int index, float value) noexcept
{
    // With a count of 5 the indices 0 to 2 are stored; with a count of 1, only index 0.
    if (isKept (index))
        arguments[static_cast<std::size_t> (index)] = { Type::float32, value, 0 };
}

void IncomingReport::setInt (int index, std::int32_t value) noexcept
{
    // Replaces the whole argument, so an earlier float at this index does not linger beside the
    // new type.
    if (isKept (index))
        arguments[static_cast<std::size_t> (index)] = { Type::int32, 0.0f, value };
}

float IncomingReport::floatAt (int index) const noexcept
{
    if (! isKept (index))
        return 0.0f;

    const auto& argument = arguments[static_cast<std::size_t> (index)];
    return argument.type == Type::float32 ? argument.floatValue : 0.0f;
}

int IncomingReport::intAt (int index) const noexcept
{
    if (! isKept (index))
        return 0;

    const auto& argument = arguments[static_cast<std::size_t> (index)];
    return argument.type == Type::int32 ? argument.intValue : 0;
}

} // namespace cmachine
