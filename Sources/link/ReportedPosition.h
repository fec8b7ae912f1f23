#pragma once

#include "link/AdmMapping.h"

#include <array>
#include <cstdint>

namespace cmachine
{

/** A position as a peer reports it: some or all of its three coordinates, in
    one of the forms peers speak. What it does to an object depends on where
    the object stands, as a peer may name one coordinate alone.

    Forms: the parameters' own 0..1 on each axis (the renderer's), ADM-OSC's
    cartesian -1..1 around the centre, or ADM-OSC's spherical azimuth,
    elevation and distance (see AdmMapping). */
struct ReportedPosition
{
    enum class Form : std::uint8_t
    {
        none,
        plain,
        cartesian,
        spherical
    };

    Form form = Form::none;
    std::uint8_t axes = 0;            ///< which of the three coordinates the position holds
    std::array<float, 3> position {}; ///< the coordinates in the form's order

    /** All three coordinates as the parameters hold them. */
    static ReportedPosition plainOf (float x, float y, float z) noexcept;

    bool isEmpty() const noexcept { return form == Form::none; }

    /** Where the position puts an object that stands at the given position:
        the coordinates it holds replace the current ones in its form, the
        others stay. */
    AdmMapping::Position applyTo (AdmMapping::Position current) const noexcept;

    static constexpr std::uint8_t allAxes = 0b111;
};

} // namespace cmachine
