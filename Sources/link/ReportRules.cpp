/*
 * Turns one report into the parameter writes it causes and appends them to the caller's list; no
 * parameter is set here. The report's reach decides the path: either every instance gets the
 * value, or each instance is compared with the reported object number, as the object itself or as
 * the one whose pair partner it is. Only the object's own path asks the echo rules and the layer.
 */
#include "link/ReportRules.h"

#include "core/CPlugin.h"

namespace cmachine
{

namespace
{
namespace C = ChangeCode;
namespace P = ParameterIndex;

AdmMapping::Position positionOf (const CPlugin& plugin, int x, int y, int z)
{
    return { plugin.getParameterValue (x), plugin.getParameterValue (y), plugin.getParameterValue (z) };
}

// All three axes are written even when the report names one: applyTo fills in the rest, and a
// change of azimuth alone can move more than one axis.
void choosePosition (CPlugin& plugin, const ReportedPosition& reported, int x, int y, int z, ParameterWrites& writes)
{
    const auto moved = reported.applyTo (positionOf (plugin, x, y, z));
    writes.push_back ({ &plugin, x, moved.x });
    writes.push_back ({ &plugin, y, moved.y });
    writes.push_back ({ &plugin, z, moved.z });
}

void chooseForInstance (CPlugin& plugin, const ObjectReport& report, ParameterWrites& writes)
{
    if (! ReportRules::takesReport (plugin, report.code))
        return;

    // A report without a layer skips this test and goes on to the write.
    if (report.layer && plugin.getIntegerValue (P::layerNumber) != *report.layer)
        return;

    if (report.code == C::position1)
        choosePosition (plugin, report.position, P::x, P::y, P::z, writes);
    else
        writes.push_back ({ &plugin, report.parameterIndex, report.value });
}

void chooseForObject (const InstanceList& instances, const ObjectReport& report, ParameterWrites& writes)
{
    // The loop does not stop at a match, since several instances may carry the same number.
    for (auto* registered : instances)
    {
        const auto objectNumber = registered->getObjectNumber();

        // An instance numbered 7 with its pair on takes a report for 7 into x, y, z and a position
        // for 8 into x2, y2, z2.
        if (objectNumber == report.objectNumber)
            chooseForInstance (*registered, report, writes);
        else if (report.code == C::position1
                 && report.objectNumber == objectNumber + 1
                 && registered->getParameterValue (P::pairOn) != 0.0f)
            choosePosition (*registered, report.position, P::x2, P::y2, P::z2, writes);
    }
}
} // namespace

bool ReportRules::takesReport (const CPlugin& plugin, int code)
{
    // A local change waits from the moment it is posted, not only once the
    // board has delivered it, or a report in between would overwrite it and
    // the peer would never hear of it.
    return ! (plugin.getSentCodes().contains (code)
              || ! plugin.isOscOn()
              || plugin.isChangePending (ConsumerSlot::controller, code));
}

void ReportRules::chooseWrites (const InstanceList& instances, const ObjectReport& report, ParameterWrites& writes)
{
    switch (report.reach)
    {
        case ObjectReport::Reach::everyInstance:
            for (auto* registered : instances)
                writes.push_back ({ registered, report.parameterIndex, report.value });

            return;

        case ObjectReport::Reach::object:
            chooseForObject (instances, report, writes);
            return;
    }
}

} // namespace cmachine
