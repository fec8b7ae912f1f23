/*
 * Converts between the session's forms field by field: JUCE strings and named points on the
 * editor's side, UTF-8 strings and plain arrays on the side the host processes exchange. Other
 * computers pass through in two steps, from discovery's table to records and from records to
 * editor entries.
 */
#include "link/SessionRecords.h"

#include "discovery/Utf8Text.h"

namespace cmachine
{

namespace
{
std::array<float, 3> coordinatesOf (const ObjectPoint& point) { return { point.x, point.y, point.z }; }

ObjectPoint pointOf (const std::array<float, 3>& coordinates) { return { coordinates[0], coordinates[1], coordinates[2] }; }

juce::String textOf (const std::string& utf8) { return juce::String::fromUTF8 (utf8.data(), static_cast<int> (utf8.size())); }
} // namespace

InstanceRecord SessionRecords::recordOf (const SessionEntry& entry)
{
    // The entry's instance pointer is left out, as it means nothing in another process.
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
    // The instance pointer stays null, so an editor that compares it with its own instance finds
    // no match.
    SessionEntry entry;
    entry.objectNumber = record.objectNumber;
    entry.layerNumber = record.layerNumber;
    entry.position = pointOf (record.position);
    entry.partner = pointOf (record.partner);
    entry.pairOn = record.pairOn;
    entry.oscOn = record.oscOn;
    entry.trackName = textOf (record.trackName);
    // The time is copied as it stood when the record was made; noReport passes through unchanged.
    entry.millisecondsSinceReport = record.millisecondsSinceReport;
    return entry;
}

std::vector<ComputerRecord> SessionRecords::recordsOf (const std::vector<OtherComputers::Computer>& computers)
{
    // One record for each computer, in the order given, which the comparison with the previous
    // list relies on.
    std::vector<ComputerRecord> records;
    records.reserve (computers.size());

    // A name is whatever the network carried: shown, it must be text.
    for (const auto& computer : computers)
        records.push_back ({ Utf8Text::printable (computer.name), computer.address, computer.session });

    return records;
}

ComputerEntry SessionRecords::entryOf (const ComputerRecord& record)
{
    ComputerEntry entry { textOf (record.name), textOf (record.address), {} };

    // Object numbers start at 1 and include highestObject. Walking upwards keeps the list
    // ascending: a computer that drives 12 and 3 yields 3, 12.
    for (int number = 1; number <= SessionAnnouncement::highestObject; ++number)
        if (record.session.drives (number))
            entry.drivenObjects.push_back (number);

    return entry;
}

} // namespace cmachine
