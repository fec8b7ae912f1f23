/*
 * Folds each incoming report into one slot per object, so repeated messages overwrite or complete
 * what is there instead of queueing. A report's object set picks the slots; queries only add bits,
 * while values go to their own fields or, for positions, through a merge that tracks which axes
 * are known. The count of waiting slots lets the reader stop early.
 */
#include "link/AdmReportTable.h"

#include <juce_core/juce_core.h>

namespace cmachine
{

namespace
{
using Kind = AdmAddressSpace::Kind;
using Form = AdmReportTable::Entry::Form;

} // namespace

// Separate flags are needed because a gain of 0 or a mute of false is a real value.
bool AdmReportTable::Entry::isWaiting() const noexcept
{
    return form != Form::none || hasGain || hasMute || hasWidth || queries != 0;
}

// The entries' size uses firstObject, so that member must stay declared before them.
AdmReportTable::AdmReportTable()
    : firstObject (AdmAddressSpace::lowestObject()),
      entries (static_cast<std::size_t> (AdmAddressSpace::highestObject() - firstObject + 1))
{
    jassert (AdmAddressSpace::highestObject() < AdmAddressSpace::objectCapacity);
}

bool AdmReportTable::store (const AdmAddressSpace::Report& report) noexcept
{
    auto stored = false;

    for (std::size_t index = 0; index < entries.size(); ++index)
    {
        if (! report.objects.test (static_cast<std::size_t> (firstObject) + index))
            continue;

        storeInto (entries[index], report);
        stored = true;
    }

    return stored;
}

void AdmReportTable::storeInto (Entry& entry, const AdmAddressSpace::Report& report) noexcept
{
    // Tested before the merge, which would itself make an idle entry look waiting.
    if (! entry.isWaiting())
        ++waitingCount;

    if (report.isQuery)
    {
        entry.queries = static_cast<std::uint16_t> (entry.queries | AdmAddressSpace::bitOf (report.kind));
        return;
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
        case Kind::xy:
        case Kind::x:
        case Kind::y:
        case Kind::z:
        case Kind::azimuth:
        case Kind::elevation:
        case Kind::distance:
            mergePosition (entry, report);
            break;
    }
}

void AdmReportTable::mergePosition (Entry& entry, const AdmAddressSpace::Report& report) noexcept
{
    const auto form = AdmAddressSpace::isCartesianPosition (report.kind) ? Form::cartesian : Form::spherical;

    if (entry.form != form)
    {
        // Old coordinates stay in the array, but clearing the mask stops them counting as axes of
        // the new form.
        entry.form = form;
        entry.axes = 0;
    }

    const auto first = AdmAddressSpace::firstAxisOf (report.kind);

    for (int index = 0; index < AdmAddressSpace::axisCountOf (report.kind); ++index)
    {
        const auto axis = static_cast<unsigned> (first + index);
        // With first 1 and one axis, values[0] lands in position[1] and the mask gains binary 010.
        entry.position[axis] = report.values[static_cast<std::size_t> (index)];
        entry.axes = static_cast<std::uint8_t> (entry.axes | (1u << axis));
    }
}

} // namespace cmachine
