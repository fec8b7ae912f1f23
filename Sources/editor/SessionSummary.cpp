/*
 * Turns a session snapshot into what the editor displays for one instance. The functions keep no
 * state: each reads the snapshot afresh and recognises the own instance by its address, not by its
 * number or name. othersOf feeds the surface, sharersOf and computersSharing supply the names that
 * describeSharers joins into a sentence, and rowsOf builds the list with its duplicate marks.
 */
#include "editor/SessionSummary.h"

#include <algorithm>
#include <map>

namespace cmachine
{

namespace
{
// The result points into the snapshot and is valid only as long as its entries are; it is null
// when the instance is not in the session.
const SessionEntry* findOwn (const SessionSnapshot& session, const CPlugin& self)
{
    for (const auto& entry : session.entries)
        if (entry.instance == &self)
            return &entry;

    return nullptr;
}

CSurfaceSlider::OtherObject otherAt (const ObjectPoint& point, int number, bool oscOn)
{
    // The last field is the reverse of "osc on": it is true for an object whose instance has it
    // off.
    return { point.x, point.y, number, ! oscOn };
}

bool drives (const ComputerEntry& computer, int objectNumber)
{
    // The binary search needs drivenObjects in ascending order; in an unsorted list it could miss
    // a number that is there.
    return std::binary_search (computer.drivenObjects.begin(), computer.drivenObjects.end(), objectNumber);
}
} // namespace

std::vector<CSurfaceSlider::OtherObject> SessionSummary::othersOf (const SessionSnapshot& session, const CPlugin& self)
{
    std::vector<CSurfaceSlider::OtherObject> others;
    // An instance adds at most two objects, itself and its partner, so the vector does not grow in
    // the loop.
    others.reserve (2 * session.entries.size());

    for (const auto& entry : session.entries)
    {
        if (entry.instance == &self)
            continue;

        others.push_back (otherAt (entry.position, entry.objectNumber, entry.oscOn));

        // A partner takes the number after its instance's: an instance on 7 with its pair on gives
        // objects 7 and 8.
        if (entry.pairOn)
            others.push_back (otherAt (entry.partner, entry.objectNumber + 1, entry.oscOn));
    }

    return others;
}

juce::StringArray SessionSummary::sharersOf (const SessionSnapshot& session, const CPlugin& self)
{
    juce::StringArray sharers;
    const auto* own = findOwn (session, self);

    if (own == nullptr)
        return sharers;

    for (const auto& entry : session.entries)
        if (entry.instance != &self && entry.objectNumber == own->objectNumber)
            sharers.add (nameOf (entry, self));

    return sharers;
}

juce::StringArray SessionSummary::computersSharing (const SessionSnapshot& session, const CPlugin& self)
{
    juce::StringArray names;
    const auto* own = findOwn (session, self);

    // A backup computer, or this instance, with "osc on" off fights nobody.
    if (own == nullptr || ! own->oscOn)
        return names;

    for (const auto& computer : session.otherComputers)
        if (drives (computer, own->objectNumber))
            names.add (computer.name);

    return names;
}

// For object 4 with sharers A and B and computer C this gives "object 4 is also driven by A, B;
// also driven from C". With neither list filled the text is empty.
juce::String SessionSummary::describeSharers (int objectNumber, const juce::StringArray& sharers, const juce::StringArray& computers)
{
    // Every one of them still sends: the renderer hears whichever spoke last.
    juce::StringArray parts;

    if (! sharers.isEmpty())
        parts.add ("by " + sharers.joinIntoString (", "));

    if (! computers.isEmpty())
        parts.add ("from " + computers.joinIntoString (", "));

    if (parts.isEmpty())
        return {};

    return "object " + juce::String (objectNumber) + " is also driven " + parts.joinIntoString ("; also driven ");
}

juce::String SessionSummary::nameOf (const SessionEntry& entry, const CPlugin& self)
{
    if (entry.trackName.isNotEmpty())
        return entry.trackName;

    return entry.instance == &self ? ownUnnamedTrack : unnamedTrack;
}

bool SessionSummary::Row::operator== (const Row& other) const noexcept
{
    // SessionListPanel redraws only when rows differ by this test, so a new field of Row has to be
    // compared here or its changes will not show.
    return objectNumber == other.objectNumber && trackName == other.trackName && layerNumber == other.layerNumber
        && oscOn == other.oscOn && reported == other.reported && duplicate == other.duplicate && own == other.own
        && computer == other.computer;
}

std::vector<SessionSummary::Row> SessionSummary::rowsOf (const SessionSnapshot& session, const CPlugin& self)
{
    // The first map counts this computer's instances on a number, whether they send or not; the
    // second counts the computers that drive it.
    std::map<int, int> instancesPerNumber, driversPerNumber;

    for (const auto& entry : session.entries)
    {
        ++instancesPerNumber[entry.objectNumber];

        if (entry.oscOn)
            ++driversPerNumber[entry.objectNumber];
    }

    // This computer drives a number once, however many of its instances do.
    for (auto& [number, drivers] : driversPerNumber)
        drivers = 1;

    for (const auto& computer : session.otherComputers)
        for (const auto number : computer.drivenObjects)
            ++driversPerNumber[number];

    const auto byNumber = [] (const Row& a, const Row& b) { return a.objectNumber < b.objectNumber; };
    std::vector<Row> rows;
    rows.reserve (session.entries.size());

    for (const auto& entry : session.entries)
    {
        // An instance with "osc on" off is not fought: alone on number 5 while one other computer
        // drives 5, the count is 1 and neither row is marked.
        const auto fought = entry.oscOn && driversPerNumber[entry.objectNumber] > 1;
        rows.push_back ({ entry.objectNumber, nameOf (entry, self), entry.layerNumber, entry.oscOn, entry.wasReportedWithin (reportedWithinMs), instancesPerNumber[entry.objectNumber] > 1 || fought, entry.instance == &self, {} });
    }

    std::stable_sort (rows.begin(), rows.end(), byNumber);
    // Kept as an index, because adding rows below may reallocate the vector and invalidate an
    // iterator.
    const auto firstOther = rows.size();

    for (const auto& computer : session.otherComputers)
        for (const auto number : computer.drivenObjects)
            rows.push_back ({ number, {}, 0, true, false, driversPerNumber[number] > 1, false, computer.name });

    // Only the part from firstOther on is sorted, which keeps the other computers' rows behind all
    // instances. The stable sort leaves rows of one number in the order of the computers.
    std::stable_sort (rows.begin() + static_cast<std::ptrdiff_t> (firstOther), rows.end(), byNumber);
    return rows;
}

} // namespace cmachine
