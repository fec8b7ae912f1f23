#include "link/AdmReportTable.h"

#include "core/HostParameterList.h"

namespace cmachine
{

namespace
{
using Kind = AdmAddressSpace::Kind;
using Form = AdmReportTable::Entry::Form;

} // namespace

bool AdmReportTable::Entry::isWaiting() const noexcept
{
    return form != Form::none || hasGain || hasMute || hasWidth || queries != 0;
}

int AdmReportTable::lowestObject()
{
    return static_cast<int> (getHostParameterInfo (ParameterIndex::objectNumber).start);
}

int AdmReportTable::highestObject()
{
    // The highest object's pair partner is the object after it.
    return static_cast<int> (getHostParameterInfo (ParameterIndex::objectNumber).end) + 1;
}

AdmMapping::Position AdmReportTable::Entry::applyTo (AdmMapping::Position current) const noexcept
{
    const auto has = [this] (int axis) { return (axes & (1u << static_cast<unsigned> (axis))) != 0; };

    if (form == Form::cartesian)
    {
        auto cartesian = AdmMapping::toCartesian (current);
        cartesian.x = has (0) ? position[0] : cartesian.x;
        cartesian.y = has (1) ? position[1] : cartesian.y;
        cartesian.z = has (2) ? position[2] : cartesian.z;
        return AdmMapping::fromCartesian (cartesian);
    }

    if (form == Form::spherical)
    {
        auto spherical = AdmMapping::toSpherical (current);
        spherical.azimuth = has (0) ? position[0] : spherical.azimuth;
        spherical.elevation = has (1) ? position[1] : spherical.elevation;
        spherical.distance = has (2) ? position[2] : spherical.distance;
        return AdmMapping::fromSpherical (spherical);
    }

    return current;
}

AdmReportTable::AdmReportTable()
    : firstObject (lowestObject()),
      entries (static_cast<std::size_t> (highestObject() - firstObject + 1))
{
}

bool AdmReportTable::store (const AdmAddressSpace::Report& report) noexcept
{
    const auto index = report.objectNumber - firstObject;

    if (index < 0 || index >= static_cast<int> (entries.size()))
        return false;

    auto& entry = entries[static_cast<std::size_t> (index)];

    if (! entry.isWaiting())
        ++waitingCount;

    if (report.isQuery)
    {
        entry.queries = static_cast<std::uint16_t> (entry.queries | AdmAddressSpace::bitOf (report.kind));
        return true;
    }

    switch (report.kind)
    {
        case Kind::gain:
            entry.gain = report.values[0];
            entry.hasGain = true;
            break;
        case Kind::mute:
            entry.mute = report.values[0] != 0.0f;
            entry.hasMute = true;
            break;
        case Kind::width:
            entry.width = report.values[0];
            entry.hasWidth = true;
            break;
        case Kind::name: break;
        case Kind::xyz:
        case Kind::aed:
        case Kind::x:
        case Kind::y:
        case Kind::z:
        case Kind::azimuth:
        case Kind::elevation:
        case Kind::distance:
            mergePosition (entry, report);
            break;
    }

    return true;
}

void AdmReportTable::mergePosition (Entry& entry, const AdmAddressSpace::Report& report) noexcept
{
    const auto form = AdmAddressSpace::isCartesianPosition (report.kind) ? Form::cartesian : Form::spherical;

    if (entry.form != form)
    {
        entry.form = form;
        entry.axes = 0;
    }

    const auto component = AdmAddressSpace::componentOf (report.kind);

    if (component < 0)
    {
        entry.position = report.values;
        entry.axes = Entry::allAxes;
        return;
    }

    entry.position[static_cast<std::size_t> (component)] = report.values[0];
    entry.axes = static_cast<std::uint8_t> (entry.axes | (1u << static_cast<unsigned> (component)));
}

} // namespace cmachine
