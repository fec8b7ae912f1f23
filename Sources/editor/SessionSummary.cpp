/*
 * Derives everything an editor shows about the session from one snapshot, without keeping any
 * state between calls. An instance is recognised by its address, never by its name or number,
 * since both of those can be shared. The names used for the list's rows and for the sharers both
 * come from nameOf(), so a track is called the same in either place.
 */
#include "editor/SessionSummary.h"

#include <algorithm>
#include <map>

namespace cmachine
{

namespace
{
// The result points into the snapshot and is valid only as long as that is. It is null when the
// instance has no entry there.
const SessionEntry* findOwn (const SessionSnapshot& session, const CPlugin& self)
{
    for (const auto& entry : session.entries)
        if (entry.instance == &self)
            return &entry;

    return nullptr;
}

CSurfaceSlider::OtherObject otherAt (const ObjectPoint& point, int number, bool oscOn)
{
    return { point.x, point.y, number, ! oscOn };
}
} // namespace

std::vector<CSurfaceSlider::OtherObject> SessionSummary::othersOf (const SessionSnapshot& session, const CPlugin& self)
{
    std::vector<CSurfaceSlider::OtherObject> others;
    // An entry adds at most two objects, itself and its partner, so this reservation is never
    // exceeded.
    others.reserve (2 * session.entries.size());

    for (const auto& entry : session.entries)
    {
        if (entry.instance == &self)
            continue;

        others.push_back (otherAt (entry.position, entry.objectNumber, entry.oscOn));

        // The partner takes the next number: an entry with object 5 and its pair on gives objects
        // 5 and 6, both with the same OSC state.
        if (entry.pairOn)
            others.push_back (otherAt (entry.partner, entry.objectNumber + 1, entry.oscOn));
    }

    return others;
}

juce::StringArray SessionSummary::sharersOf (const SessionSnapshot& session, const CPlugin& self)
{
    juce::StringArray sharers;
    const auto* own = findOwn (session, self);

    // Without an entry of its own there is no number to compare, so the list stays empty.
    if (own == nullptr)
        return sharers;

    for (const auto& entry : session.entries)
        if (entry.instance != &self && entry.objectNumber == own->objectNumber)
            sharers.add (nameOf (entry, self));

    return sharers;
}

juce::String SessionSummary::describeSharers (int objectNumber, const juce::StringArray& sharers)
{
    if (sharers.isEmpty())
        return {};

    // Both tracks still send: the renderer hears whichever spoke last.
    return "object " + juce::String (objectNumber) + " is also driven by " + sharers.joinIntoString (", ");
}

juce::String SessionSummary::nameOf (const SessionEntry& entry, const CPlugin& self)
{
    if (entry.trackName.isNotEmpty())
        return entry.trackName;

    return entry.instance == &self ? ownUnnamedTrack : unnamedTrack;
}

// Has to compare every field: the session list skips its refresh when the rows are equal, so a
// field left out here would go stale on screen.
bool SessionSummary::Row::operator== (const Row& other) const noexcept
{
    return objectNumber == other.objectNumber && trackName == other.trackName && layerNumber == other.layerNumber
        && oscOn == other.oscOn && reported == other.reported && duplicate == other.duplicate && own == other.own;
}

std::vector<SessionSummary::Row> SessionSummary::rowsOf (const SessionSnapshot& session, const CPlugin& self)
{
    // Counted in a pass of its own, because an entry can only be marked as a duplicate once all
    // the others are known. Numbers 3, 1, 3 count as one 1 and two 3s, and the rows come out as 1,
    // 3, 3 with both 3s marked.
    std::map<int, int> instancesPerNumber;

    for (const auto& entry : session.entries)
        ++instancesPerNumber[entry.objectNumber];

    std::vector<Row> rows;
    rows.reserve (session.entries.size());

    // The values follow the order in which Row declares its fields.
    for (const auto& entry : session.entries)
        rows.push_back ({ entry.objectNumber, nameOf (entry, self), entry.layerNumber, entry.oscOn,
                          entry.wasReportedWithin (reportedWithinMs), instancesPerNumber[entry.objectNumber] > 1,
                          entry.instance == &self });

    // A plain sort would not promise to keep rows with equal numbers in session order.
    std::stable_sort (rows.begin(), rows.end(), [] (const Row& a, const Row& b) { return a.objectNumber < b.objectNumber; });
    return rows;
}

} // namespace cmachine
