#pragma once

#include "link/ReportedPosition.h"

#include <cstdint>
#include <optional>

namespace cmachine
{

/** What a link heard from its peer about one object, or about every
    instance, in no protocol's terms: the link decodes its peer's message
    into it, and the controller alone decides which instances it moves
    (ReportRules).

    A report carries one kind of value: a position (code position1), or one
    value for one parameter. Copying one allocates nothing. */
struct ObjectReport
{
    enum class Reach : std::uint8_t
    {
        object,       ///< the instances with the object number, and the pair partner's
        everyInstance ///< every instance, whatever its object (the master values)
    };

    Reach reach = Reach::object;
    int objectNumber = 0;
    int code = 0;            ///< the change code of the value, which the echo rules compare
    int parameterIndex = -1; ///< where a single value goes
    float value = 0.0f;
    ReportedPosition position;
    std::optional<int> layer; ///< the layer a layer value is for; none: whatever the instance's layer
};

} // namespace cmachine
