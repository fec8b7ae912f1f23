#pragma once

#include "link/ObjectReport.h"
#include "link/OscAddressSpace.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace cmachine
{

/** One message from the renderer, classified: where its address routes it and
    the arguments the controller may read. Copying one allocates nothing, so
    reports travel from the receiving thread to the message thread in batches. */
class IncomingReport
{
public:
    IncomingReport() = default;

    /** The report of a message with this address (UTF-8) and this many
        arguments; the arguments that are kept are then set one by one, and
        any other stays one of neither type. */
    IncomingReport (std::string_view address, int argumentCount) noexcept;

    /** Ignored for an index beyond the kept arguments. */
    void setFloat (int index, float value) noexcept;
    void setInt (int index, std::int32_t value) noexcept;

    const OscAddressSpace::IncomingRoute& getRoute() const noexcept { return route; }
    bool hasArguments() const noexcept { return argumentCount > 0; }
    int getArgumentCount() const noexcept { return argumentCount; }

    /** Whether applying the report can change anything: its address routes it
        somewhere, and it carries what its route reads, of the route's type
        and finite: three floats for a position, else an int or a float as
        the route reads it. Anything else would be applied as 0 or as an edge
        of the parameter's range. */
    bool carriesValue() const noexcept;

    /** The message in no protocol's terms; none when it carries nothing to
        apply. */
    std::optional<ObjectReport> toObjectReport() const noexcept;

    /** Arguments are read strictly by type: a float where an int is expected
        (or the reverse) reads as zero, and a missing argument too. */
    float floatAt (int index) const noexcept;
    int intAt (int index) const noexcept;

    /** Messages carry at most three values that the controller reads. */
    static constexpr int keptArguments = 3;

private:
    enum class Type : std::uint8_t
    {
        other,
        float32,
        int32
    };

    bool isFiniteFloat (int index) const noexcept;
    bool isInt (int index) const noexcept;
    bool isKept (int index) const noexcept { return index >= 0 && index < std::min (argumentCount, keptArguments); }

    struct Argument
    {
        Type type = Type::other;
        float floatValue = 0.0f;
        std::int32_t intValue = 0;
    };

    OscAddressSpace::IncomingRoute route;
    int argumentCount = 0;
    std::array<Argument, keptArguments> arguments {};
};

} // namespace cmachine
