#include "link/SessionRecords.h"

namespace cmachine
{

namespace
{
std::array<float, 3> coordinatesOf (const ObjectPoint& point) { return { point.x, point.y, point.z }; }

ObjectPoint pointOf (const std::array<float, 3>& coordinates) { return { coordinates[0], coordinates[1], coordinates[2] }; }
} // namespace

InstanceRecord SessionRecords::recordOf (const SessionEntry& entry)
{
    InstanceRecord record;
    record.objectNumber = entry.objectNumber;
    record.layerNumber = entry.layerNumber;
    record.position = coordinatesOf (entry.position);
    record.partner = coordinatesOf (entry.partner);
    record.pairOn = entry.pairOn;
    record.oscOn = entry.oscOn;
    record.millisecondsSinceReport = entry.millisecondsSinceReport;
    record.trackName = entry.trackName.toStdString();
    return record;
}

SessionEntry SessionRecords::entryOf (const InstanceRecord& record)
{
    SessionEntry entry;
    entry.objectNumber = record.objectNumber;
    entry.layerNumber = record.layerNumber;
    entry.position = pointOf (record.position);
    entry.partner = pointOf (record.partner);
    entry.pairOn = record.pairOn;
    entry.oscOn = record.oscOn;
    entry.trackName = juce::String::fromUTF8 (record.trackName.data(), static_cast<int> (record.trackName.size()));
    entry.millisecondsSinceReport = record.millisecondsSinceReport;
    return entry;
}

} // namespace cmachine
